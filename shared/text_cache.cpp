// Text services of a loaded font: sizes, and texts rendered once and kept. A text drawn
// over a part of the screen known to be one plain colour is written from its ink over
// that colour, so nothing of the screen is read back.
#include "text_cache.h"

#include <SDL.h>

#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <tuple>

#include "round_shapes.h"
#include "senior_helpers.h"

namespace {

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

Uint32* pixel_row(SDL_Surface* s, int y) {
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + std::ptrdiff_t(y) * s->pitch);
}

// [SECTION] Text over a plain colour

std::shared_ptr<const TextInk> make_ink(SDL_Surface* text, Uint32 format, Uint32 plain) {
    SurfacePtr made(SDL_CreateRGBSurfaceWithFormat(0, text->w, text->h, 32, format));
    if (!made) return nullptr;
    SDL_FillRect(made.get(), nullptr, plain);
    SDL_BlitSurface(text, nullptr, made.get(), nullptr);
    auto c = std::make_shared<TextInk>();
    c->format = format, c->plain = plain, c->w = made->w, c->h = made->h;
    c->row_start.push_back(0);
    for (int y = 0; y < made->h; ++y) {
        const Uint32* p = pixel_row(made.get(), y);
        for (int x = 0; x < made->w;) {
            if (p[x] == plain) {
                ++x;
                continue;
            }
            int end = x;
            while (end < made->w && p[end] != plain) ++end;
            c->runs.push_back({x, end - x, c->ink.size()});
            c->ink.insert(c->ink.end(), p + x, p + end);
            x = end;
        }
        c->row_start.push_back(c->runs.size());
    }
    return c;
}

// [SECTION] Cache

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

// Least recently used, bounded.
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

private:
    std::size_t capacity_;
    std::list<std::pair<Key, Value>> order_;
    std::map<Key, typename std::list<std::pair<Key, Value>>::iterator> index_;
};

// A rendered text, and how it comes out over the plain colour it was last drawn on.
struct CachedText {
    SurfacePtr surface;
    std::shared_ptr<const TextInk> over;
};

using TextKey = std::tuple<FontKey, std::string, Uint8, Uint8, Uint8>;
Lru<TextKey, CachedText>& text_cache() {
    // A screen draws at most about fifteen texts (the guide: its title, the entries in view
    // and its footer); the play screen's change with every question, so more would only
    // hold on to old ones.
    static auto* cache = new Lru<TextKey, CachedText>(24);
    return *cache;
}

// Measuring a text makes FreeType load each glyph from the font file again.
using SizeKey = std::pair<FontKey, std::string>;
Lru<SizeKey, TextSize>& size_cache() {
    static auto* cache = new Lru<SizeKey, TextSize>(2048);
    return *cache;
}

// The rendered text, owned by the cache; null for an empty text or a failure.
CachedText* rendered_text(TTF_Font* font, const std::string& text, Color color) {
    if (!font || text.empty()) return nullptr;
    TextKey key{font_key(font), text, color.r, color.g, color.b};
    auto& cache = text_cache();
    if (CachedText* hit = cache.find(key)) return hit;
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{color.r, color.g, color.b, 255});
    if (!s) return nullptr;
    return &cache.put(key, CachedText{SurfacePtr(s), nullptr});
}

}  // namespace

void TextInk::put_row(int row, Uint32* out) const {
    for (std::size_t k = row_start[std::size_t(row)]; k < row_start[std::size_t(row) + 1]; ++k)
        std::copy_n(ink.data() + runs[k].at, runs[k].length, out + runs[k].x);
}

void TextInk::put(SDL_Surface* dst, int x, int y) const {
    const SDL_Rect& clip = dst->clip_rect;
    for (int row = std::max(0, clip.y - y); row < h && y + row < clip.y + clip.h; ++row) {
        Uint32* out = pixel_row(dst, y + row);
        for (std::size_t k = row_start[std::size_t(row)]; k < row_start[std::size_t(row) + 1]; ++k) {
            const Run& run = runs[k];
            const int from = std::max(x + run.x, clip.x), to = std::min(x + run.x + run.length, clip.x + clip.w);
            if (from < to) std::copy_n(ink.data() + run.at + std::size_t(from - x - run.x), to - from, out + from);
        }
    }
}

std::shared_ptr<const TextInk> text_ink(TTF_Font* font, const std::string& text, Color color, const SDL_Surface* screen,
                                        Uint32 plain) {
    CachedText* t = rendered_text(font, text, color);
    if (!t) return nullptr;
    const Uint32 format = screen->format->format;
    if (!t->over || t->over->format != format || t->over->plain != plain)
        t->over = make_ink(t->surface.get(), format, plain);
    return t->over;
}

// [SECTION] Text services

int text_width(TTF_Font* font, const std::string& text) { return text_size(font, text).w; }

int font_line_size(TTF_Font* font) { return font ? TTF_FontLineSkip(font) : 0; }

TextSize text_size(TTF_Font* font, const std::string& text) {
    if (!font) return {};
    TextSize size{0, TTF_FontHeight(font)};
    if (text.empty()) return size;
    SizeKey key{font_key(font), text};
    auto& cache = size_cache();
    if (TextSize* hit = cache.find(key)) return *hit;
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, text.c_str(), &w, &h) == 0) size = {w, h};
    return cache.put(key, size);
}

Rect draw_text(SDL_Surface* screen, TTF_Font* font, const std::string& text, Color color, int x, int y) {
    CachedText* t = rendered_text(font, text, color);
    if (!t) return {x, y, 0, font ? TTF_FontHeight(font) : 0};
    SDL_Rect where{x, y, t->surface->w, t->surface->h};
    if (screen) SDL_BlitSurface(t->surface.get(), nullptr, screen, &where);
    return {x, y, t->surface->w, t->surface->h};
}

Rect draw_text_on(SDL_Surface* screen, Color backdrop, TTF_Font* font, const std::string& text, Color color, int x,
                  int y) {
    if (screen && plain_32bit(screen)) {
        const Uint32 plain = SDL_MapRGB(screen->format, backdrop.r, backdrop.g, backdrop.b);
        if (const auto ink = text_ink(font, text, color, screen, plain)) {
            ink->put(screen, x, y);
            return {x, y, ink->w, ink->h};
        }
    }
    return draw_text(screen, font, text, color, x, y);
}
