// Drawing helpers for large, calm screens: antialiased rounded rectangles, text and word wrap.
#include "senior_helpers.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>

namespace {

// [SECTION] Pixels

// Writes to one surface of any pixel format, with a fast path for the 32-bit formats
// window surfaces use. Everything goes through the surface's clip rectangle.
class PixelWriter {
public:
    explicit PixelWriter(SDL_Surface* s) : s_(s) {
        clip_ = s->clip_rect;
        locked_ = SDL_MUSTLOCK(s) && SDL_LockSurface(s) == 0;
        const SDL_PixelFormat* f = s->format;
        fast_ = f->BytesPerPixel == 4 && f->palette == nullptr && f->Rmask && f->Gmask && f->Bmask;
    }
    ~PixelWriter() {
        if (locked_) SDL_UnlockSurface(s_);
    }
    PixelWriter(const PixelWriter&) = delete;
    PixelWriter& operator=(const PixelWriter&) = delete;

    bool inside(int x, int y) const {
        return x >= clip_.x && y >= clip_.y && x < clip_.x + clip_.w && y < clip_.y + clip_.h;
    }

    // Colour at `alpha` (0..255) over the pixel at (x, y); no-op outside the clip.
    void blend(int x, int y, Color c, int alpha) {
        if (alpha <= 0 || !inside(x, y)) return;
        Uint8* p = static_cast<Uint8*>(s_->pixels) + std::ptrdiff_t(y) * s_->pitch +
                   std::ptrdiff_t(x) * s_->format->BytesPerPixel;
        if (fast_) {
            Uint32* px = reinterpret_cast<Uint32*>(p);
            if (alpha >= 255) {
                *px = map(c) | (*px & s_->format->Amask);
                return;
            }
            const SDL_PixelFormat* f = s_->format;
            const Uint32 v = *px;
            const Uint32 r = mix(c.r, (v & f->Rmask) >> f->Rshift, alpha);
            const Uint32 g = mix(c.g, (v & f->Gmask) >> f->Gshift, alpha);
            const Uint32 b = mix(c.b, (v & f->Bmask) >> f->Bshift, alpha);
            *px = (r << f->Rshift) | (g << f->Gshift) | (b << f->Bshift) | (v & f->Amask);
            return;
        }
        Uint32 v = 0;
        const int bpp = s_->format->BytesPerPixel;
        std::memcpy(&v, p, std::size_t(bpp));
        Uint8 r, g, b;
        SDL_GetRGB(v, s_->format, &r, &g, &b);
        const Uint32 out = SDL_MapRGB(s_->format, Uint8(mix(c.r, r, alpha)), Uint8(mix(c.g, g, alpha)),
                                      Uint8(mix(c.b, b, alpha)));
        std::memcpy(p, &out, std::size_t(bpp));
    }

    // Solid span [x0, x1) of row y.
    void span(int x0, int x1, int y, Color c) {
        SDL_Rect r{x0, y, x1 - x0, 1};
        fill(r, c);
    }

    void fill(SDL_Rect r, Color c) {
        if (r.w <= 0 || r.h <= 0) return;
        if (locked_) {
            // SDL_FillRect locks on its own; only hand it an unlocked surface.
            SDL_UnlockSurface(s_);
            SDL_FillRect(s_, &r, SDL_MapRGB(s_->format, c.r, c.g, c.b));
            SDL_LockSurface(s_);
        } else {
            SDL_FillRect(s_, &r, SDL_MapRGB(s_->format, c.r, c.g, c.b));
        }
    }

    SDL_Surface* surface() const { return s_; }
    bool fast() const { return fast_; }

    static Uint32 mix(Uint32 src, Uint32 dst, int alpha) {
        // Exact rounding of (src*a + dst*(255-a)) / 255.
        const Uint32 t = src * Uint32(alpha) + dst * Uint32(255 - alpha) + 128;
        return (t + (t >> 8)) >> 8;
    }

private:
    Uint32 map(Color c) const { return SDL_MapRGB(s_->format, c.r, c.g, c.b) & ~s_->format->Amask; }

    SDL_Surface* s_;
    SDL_Rect clip_;
    bool locked_ = false;
    bool fast_ = false;
};

// [SECTION] Corner coverage

// Coverage (0..255) of each pixel of an r x r corner square by a quarter disc of
// radius r centred on the square's inner corner (r, r). Computed once per radius by
// 16 x 16 supersampling.
const std::vector<Uint8>& corner_mask(int r) {
    static std::map<int, std::vector<Uint8>> masks;
    auto it = masks.find(r);
    if (it != masks.end()) return it->second;
    constexpr int N = 16;
    std::vector<Uint8> mask(std::size_t(r) * std::size_t(r));
    const double rr = double(r) * r;
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < r; ++j) {
            int inside = 0;
            for (int sy = 0; sy < N; ++sy) {
                const double dy = r - (i + (sy + 0.5) / N);
                for (int sx = 0; sx < N; ++sx) {
                    const double dx = r - (j + (sx + 0.5) / N);
                    if (dx * dx + dy * dy <= rr) ++inside;
                }
            }
            mask[std::size_t(i) * std::size_t(r) + std::size_t(j)] = Uint8((inside * 255 + N * N / 2) / (N * N));
        }
    return masks.emplace(r, std::move(mask)).first->second;
}

// A rounded rectangle in surface coordinates whose radius fits its size.
struct Shape {
    int x, y, w, h, r;
    const std::vector<Uint8>* mask;

    Shape(int x_, int y_, int w_, int h_, int radius) : x(x_), y(y_), w(std::max(0, w_)), h(std::max(0, h_)) {
        r = std::clamp(radius, 0, std::min(w, h) / 2);
        mask = r > 0 ? &corner_mask(r) : nullptr;
    }

    // Coverage (0..255) of pixel (px, py).
    int coverage(int px, int py) const {
        const int lx = px - x, ly = py - y;
        if (lx < 0 || ly < 0 || lx >= w || ly >= h) return 0;
        if (r == 0) return 255;
        const int cx = lx < r ? lx : (lx >= w - r ? w - 1 - lx : -1);
        const int cy = ly < r ? ly : (ly >= h - r ? h - 1 - ly : -1);
        if (cx < 0 || cy < 0) return 255;
        return (*mask)[std::size_t(cy) * std::size_t(r) + std::size_t(cx)];
    }
};

// The surface clip as a row/column range, intersected with [x, x+w) x [y, y+h).
struct Bounds {
    int x0, y0, x1, y1;
};
Bounds clipped(const SDL_Surface* s, int x, int y, int w, int h) {
    const SDL_Rect& c = s->clip_rect;
    return {std::max(x, c.x), std::max(y, c.y), std::min(x + w, c.x + c.w), std::min(y + h, c.y + c.h)};
}

// [SECTION] Text surface cache

struct FontKey {
    const TTF_Font* font;
    int height, ascent, descent, skip, style, outline, hinting, kerning;
    friend bool operator<(const FontKey& a, const FontKey& b) {
        return std::tie(a.font, a.height, a.ascent, a.descent, a.skip, a.style, a.outline, a.hinting, a.kerning) <
               std::tie(b.font, b.height, b.ascent, b.descent, b.skip, b.style, b.outline, b.hinting, b.kerning);
    }
};

// The pointer alone could be reused by a font opened after another was closed;
// the metrics tell such fonts apart.
FontKey font_key(TTF_Font* font) {
    return {font,
            TTF_FontHeight(font),
            TTF_FontAscent(font),
            TTF_FontDescent(font),
            TTF_FontLineSkip(font),
            TTF_GetFontStyle(font),
            TTF_GetFontOutline(font),
            TTF_GetFontHinting(font),
            TTF_GetFontKerning(font)};
}

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

// Least recently used, bounded, for rendered texts and measured widths.
template <class Key, class Value>
class Lru {
public:
    explicit Lru(std::size_t capacity) : capacity_(capacity) {}
    Value* find(const Key& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        order_.splice(order_.begin(), order_, it->second);
        return &it->second->second;
    }
    Value& put(const Key& key, Value value) {
        order_.emplace_front(key, std::move(value));
        index_[key] = order_.begin();
        if (order_.size() > capacity_) {
            index_.erase(order_.back().first);
            order_.pop_back();
        }
        return order_.front().second;
    }
    void clear() {
        index_.clear();
        order_.clear();
    }

private:
    std::size_t capacity_;
    std::list<std::pair<Key, Value>> order_;
    std::map<Key, typename std::list<std::pair<Key, Value>>::iterator> index_;
};

using TextKey = std::tuple<FontKey, std::string, Uint8, Uint8, Uint8>;
Lru<TextKey, std::unique_ptr<SDL_Surface, SurfaceFree>>& text_cache() {
    static auto* cache = new Lru<TextKey, std::unique_ptr<SDL_Surface, SurfaceFree>>(256);
    return *cache;
}
using WidthKey = std::pair<FontKey, std::string>;
Lru<WidthKey, int>& width_cache() {
    static auto* cache = new Lru<WidthKey, int>(2048);
    return *cache;
}

// The rendered text, owned by the cache; null for an empty text or a failure.
SDL_Surface* rendered_text(TTF_Font* font, const std::string& text, Color color) {
    if (!font || text.empty()) return nullptr;
    TextKey key{font_key(font), text, color.r, color.g, color.b};
    auto& cache = text_cache();
    if (auto* hit = cache.find(key)) return hit->get();
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{color.r, color.g, color.b, 255});
    if (!s) return nullptr;
    return cache.put(key, std::unique_ptr<SDL_Surface, SurfaceFree>(s)).get();
}

// [SECTION] UTF-8 white space

// Length of the white-space character at text[i], or 0.
std::size_t space_at(const std::string& text, std::size_t i) {
    const auto u = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = u(i);
    if (c < 0x80) return (c == ' ' || (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x1f)) ? 1 : 0;
    std::size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
    if (i + n > text.size()) return 0;
    char32_t cp = 0;
    if (n == 2) cp = char32_t(c & 0x1f) << 6 | char32_t(u(i + 1) & 0x3f);
    else if (n == 3) cp = char32_t(c & 0x0f) << 12 | char32_t(u(i + 1) & 0x3f) << 6 | char32_t(u(i + 2) & 0x3f);
    else return 0;
    const bool space = cp == 0x85 || cp == 0xa0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200a) ||
                       cp == 0x2028 || cp == 0x2029 || cp == 0x202f || cp == 0x205f || cp == 0x3000;
    return space ? n : 0;
}

std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t n = space_at(text, i)) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
            i += n;
        } else {
            word += text[i++];
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

}  // namespace

// [SECTION] Shapes

void fill_round_rect(SDL_Surface* screen, const Rect& rect, Color color, int radius) {
    if (!screen || rect.w <= 0 || rect.h <= 0) return;
    const Shape shape(rect.x, rect.y, rect.w, rect.h, radius);
    const Bounds b = clipped(screen, rect.x, rect.y, rect.w, rect.h);
    if (b.x0 >= b.x1 || b.y0 >= b.y1) return;
    const int r = shape.r;
    // The band between the corners is solid.
    {
        PixelWriter out(screen);
        out.fill(SDL_Rect{b.x0, std::max(b.y0, rect.y + r), b.x1 - b.x0,
                          std::min(b.y1, rect.bottom() - r) - std::max(b.y0, rect.y + r)},
                 color);
    }
    if (r == 0) return;
    PixelWriter out(screen);
    for (int y = b.y0; y < b.y1; ++y) {
        if (y >= rect.y + r && y < rect.bottom() - r) continue;
        const int left_end = std::min(b.x1, rect.x + r), right_start = std::max(b.x0, rect.right() - r);
        for (int x = b.x0; x < left_end; ++x) out.blend(x, y, color, shape.coverage(x, y));
        out.span(std::max(b.x0, rect.x + r), std::min(b.x1, rect.right() - r), y, color);
        for (int x = std::max(right_start, left_end); x < b.x1; ++x) out.blend(x, y, color, shape.coverage(x, y));
    }
}

void draw_round_rect_outline(SDL_Surface* screen, const Rect& rect, Color color, int radius, int width) {
    if (!screen || rect.w <= 0 || rect.h <= 0 || width <= 0) return;
    const Shape outer(rect.x, rect.y, rect.w, rect.h, radius);
    const Shape inner(rect.x + width, rect.y + width, rect.w - 2 * width, rect.h - 2 * width,
                      std::max(0, outer.r - width));
    if (inner.w <= 0 || inner.h <= 0) {
        fill_round_rect(screen, rect, color, radius);
        return;
    }
    const Bounds b = clipped(screen, rect.x, rect.y, rect.w, rect.h);
    if (b.x0 >= b.x1 || b.y0 >= b.y1) return;
    // Rows and columns past the inner shape's corners are either solid or empty;
    // only the edge columns need coverage.
    const int band_top = inner.y + inner.r, band_bottom = inner.y + inner.h - inner.r;
    const int edge_left = inner.x + inner.r, edge_right = inner.x + inner.w - inner.r;
    PixelWriter out(screen);
    for (int y = b.y0; y < b.y1; ++y) {
        if (y >= band_top && y < band_bottom) {
            out.span(std::max(b.x0, rect.x), std::min(b.x1, inner.x), y, color);
            out.span(std::max(b.x0, inner.x + inner.w), std::min(b.x1, rect.right()), y, color);
            continue;
        }
        const int left_end = std::min(b.x1, edge_left);
        for (int x = b.x0; x < left_end; ++x)
            out.blend(x, y, color, outer.coverage(x, y) - inner.coverage(x, y));
        const bool in_inner_rows = y >= inner.y && y < inner.y + inner.h;
        if (!in_inner_rows) out.span(std::max(b.x0, edge_left), std::min(b.x1, edge_right), y, color);
        for (int x = std::max(left_end, std::max(b.x0, edge_right)); x < b.x1; ++x)
            out.blend(x, y, color, outer.coverage(x, y) - inner.coverage(x, y));
    }
}

void blend_fill(SDL_Surface* screen, const Rect& rect, Color color, int alpha) {
    if (!screen || alpha <= 0) return;
    const Bounds b = clipped(screen, rect.x, rect.y, rect.w, rect.h);
    if (b.x0 >= b.x1 || b.y0 >= b.y1) return;
    alpha = std::min(alpha, 255);
    PixelWriter out(screen);
    if (!out.fast()) {
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x) out.blend(x, y, color, alpha);
        return;
    }
    const SDL_PixelFormat* f = screen->format;
    // Screens are mostly runs of one colour: blend once per run.
    Uint32 last_in = 0, last_out = 0;
    bool have = false;
    for (int y = b.y0; y < b.y1; ++y) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(screen->pixels) + std::ptrdiff_t(y) * screen->pitch);
        for (int x = b.x0; x < b.x1; ++x) {
            const Uint32 v = row[x];
            if (!have || v != last_in) {
                const Uint32 r = PixelWriter::mix(color.r, (v & f->Rmask) >> f->Rshift, alpha);
                const Uint32 g = PixelWriter::mix(color.g, (v & f->Gmask) >> f->Gshift, alpha);
                const Uint32 bl = PixelWriter::mix(color.b, (v & f->Bmask) >> f->Bshift, alpha);
                last_in = v;
                last_out = (r << f->Rshift) | (g << f->Gshift) | (bl << f->Bshift) | (v & f->Amask);
                have = true;
            }
            row[x] = last_out;
        }
    }
}

// [SECTION] Text services

int text_width(TTF_Font* font, const std::string& text) {
    if (!font || text.empty()) return 0;
    WidthKey key{font_key(font), text};
    auto& cache = width_cache();
    if (int* hit = cache.find(key)) return *hit;
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) w = 0;
    cache.put(key, w);
    return w;
}

int font_line_size(TTF_Font* font) { return font ? TTF_FontLineSkip(font) : 0; }

TextSize text_size(TTF_Font* font, const std::string& text) {
    if (!font) return {};
    if (text.empty()) return {0, TTF_FontHeight(font)};
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return {0, TTF_FontHeight(font)};
    return {w, h};
}

Rect draw_text(SDL_Surface* screen, TTF_Font* font, const std::string& text, Color color, int x, int y) {
    SDL_Surface* s = rendered_text(font, text, color);
    if (!s) return {x, y, 0, font ? TTF_FontHeight(font) : 0};
    if (screen) {
        SDL_Rect dst{x, y, s->w, s->h};
        SDL_BlitSurface(s, nullptr, screen, &dst);
    }
    return {x, y, s->w, s->h};
}

// [SECTION] Widgets

void draw_panel(SDL_Surface* screen, const Rect& rect, Color fill_color, Color border_color, int radius,
                int border_width) {
    fill_round_rect(screen, rect, fill_color, radius);
    draw_round_rect_outline(screen, rect, border_color, radius, border_width);
}

void draw_button(SDL_Surface* screen, const Rect& rect, const std::string& label, TTF_Font* font, Color fill_color,
                 Color border_color, Color text_color) {
    draw_panel(screen, rect, fill_color, border_color, 18, 3);
    if (label.empty()) return;
    if (SDL_Surface* s = rendered_text(font, label, text_color)) {
        SDL_Rect dst{rect.centerx() - s->w / 2, rect.centery() - s->h / 2, s->w, s->h};
        SDL_BlitSurface(s, nullptr, screen, &dst);
    }
}

std::vector<std::string> wrap_text(const std::string& text, TTF_Font* font, int max_width) {
    const std::vector<std::string> words = split_words(text);
    if (words.empty()) return {""};
    std::vector<std::string> lines;
    std::string line = words[0];
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::string candidate = line + " " + words[i];
        if (text_width(font, candidate) <= max_width) {
            line = std::move(candidate);
        } else {
            lines.push_back(std::move(line));
            line = words[i];
        }
    }
    lines.push_back(std::move(line));
    return lines;
}

void draw_wrapped_text(SDL_Surface* screen, const std::string& text, TTF_Font* font, Color color, const Rect& rect,
                       int line_gap, std::string_view align) {
    const std::vector<std::string> lines = wrap_text(text, font, rect.w);
    const int lh = font_line_size(font) + line_gap;
    const int total = int(lines.size()) * lh - line_gap;
    const int spare = rect.h - total;
    int y = rect.y + std::max(0, spare >= 0 ? spare / 2 : (spare - 1) / 2);
    const bool left = align == "left";
    for (const std::string& line : lines) {
        if (SDL_Surface* s = rendered_text(font, line, color)) {
            SDL_Rect dst{left ? rect.x : rect.centerx() - s->w / 2, y, s->w, s->h};
            SDL_BlitSurface(s, nullptr, screen, &dst);
        }
        y += lh;
    }
}
