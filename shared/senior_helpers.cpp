// Drawing helpers for large, calm screens: antialiased rounded rectangles, text and word wrap.
#include "senior_helpers.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// [SECTION] Rows

// A frame's panels are written once and not read again soon, so rows go out with
// streaming stores, as SDL_FillRect writes the background.

// Writes one row left to right in pieces (solid runs and copied runs), streamed, so that
// every cache line is written whole without being read first.
class RowStream {
public:
    // `stream` false writes through the cache, for rows that have just been read anyway.
    RowStream(Uint32* row, int n, bool stream = true) : p_(row), n_(n), stream_(stream) {}

    void fill(int count, Uint32 v) {
        put(count, [v](int) { return v; },
            [v](int) {
#if defined(__SSE2__)
                return _mm_set1_epi32(int(v));
#else
                return 0;
#endif
            });
    }
    void copy(const Uint32* src, int count) {
        const int base = i_;
        put(count, [src, base](int k) { return src[k - base]; },
            [src, base](int k) {
#if defined(__SSE2__)
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + (k - base)));
#else
                return src[k - base];
#endif
            });
    }

private:
    template <class One, class Four>
    void put(int count, One one, Four four) {
        // A local index and pointer, so that the stores cannot be taken to change them.
        Uint32* const p = p_;
        int i = i_;
        const int end = std::min(n_, i + count);
#if defined(__SSE2__)
        if (stream_) {
            for (; i < end && (reinterpret_cast<std::uintptr_t>(p + i) & 15) != 0; ++i)
                _mm_stream_si32(reinterpret_cast<int*>(p + i), int(one(i)));
            for (; i + 16 <= end; i += 16) {
                _mm_stream_si128(reinterpret_cast<__m128i*>(p + i), four(i));
                _mm_stream_si128(reinterpret_cast<__m128i*>(p + i + 4), four(i + 4));
                _mm_stream_si128(reinterpret_cast<__m128i*>(p + i + 8), four(i + 8));
                _mm_stream_si128(reinterpret_cast<__m128i*>(p + i + 12), four(i + 12));
            }
            for (; i + 4 <= end; i += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(p + i), four(i));
            for (; i < end; ++i) _mm_stream_si32(reinterpret_cast<int*>(p + i), int(one(i)));
        }
#else
        (void)four;
#endif
        for (; i < end; ++i) p[i] = one(i);
        i_ = std::max(i_, end);
    }

    Uint32* p_;
    int n_, i_ = 0;
    bool stream_;
};

void fill_row(Uint32* p, int n, Uint32 v) { RowStream(p, n).fill(n, v); }

// Orders the streaming stores before whatever reads the surface next.
void rows_done() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// Keeps a value the compiler would otherwise drop, with the loads that made it.
inline void keep_value(Uint32 v) {
    volatile Uint32 sink = v;
    (void)sink;
}

Uint32* pixel_row(SDL_Surface* s, int y) {
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + std::ptrdiff_t(y) * s->pitch);
}

bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

bool within(const Rect& r, const Rect& area) {
    return r.x >= area.x && r.y >= area.y && r.right() <= area.right() && r.bottom() <= area.bottom();
}

// [SECTION] Composites

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

// A drawing blitted once over one solid pixel value of one pixel format. Over a solid
// backdrop SDL's blit gives each pixel from the source and the backdrop alone, so writing
// such a composite gives exactly the pixels the blit would, without blending them again.
// Only the pixels that differ from the backdrop are kept, as runs along each row: a text
// leaves most of its box untouched.
struct SolidComposite {
    struct Run {
        int x, length;
        std::size_t at;  // first pixel in `ink`
    };
    Uint32 format = 0, backdrop = 0;
    int w = 0, h = 0;
    std::vector<Uint32> ink;
    std::vector<Run> runs;
    std::vector<std::size_t> row_start;  // runs of row y: [row_start[y], row_start[y + 1])

    template <class Gap, class Copy>
    void row(int y, Gap gap, Copy copy) const {
        int at = 0;
        for (std::size_t k = row_start[std::size_t(y)]; k < row_start[std::size_t(y) + 1]; ++k) {
            const Run& run = runs[k];
            gap(at, run.x);
            copy(run.x, ink.data() + run.at, run.length);
            at = run.x + run.length;
        }
        gap(at, w);
    }
};
using Composites = std::vector<SolidComposite>;

const SolidComposite* composite_over(SDL_Surface* src, Composites& composites, Uint32 format, Uint32 backdrop) {
    for (const SolidComposite& c : composites)
        if (c.format == format && c.backdrop == backdrop) return &c;
    SurfacePtr made(SDL_CreateRGBSurfaceWithFormat(0, src->w, src->h, 32, format));
    if (!made) return nullptr;
    for (int y = 0; y < made->h; ++y) std::fill_n(pixel_row(made.get(), y), made->w, backdrop);
    SDL_BlitSurface(src, nullptr, made.get(), nullptr);
    SolidComposite c{format, backdrop, made->w, made->h, {}, {}, {0}};
    for (int y = 0; y < made->h; ++y) {
        const Uint32* p = pixel_row(made.get(), y);
        for (int x = 0; x < made->w;) {
            if (p[x] == backdrop) {
                ++x;
                continue;
            }
            int end = x;
            while (end < made->w && p[end] != backdrop) ++end;
            c.runs.push_back({x, end - x, c.ink.size()});
            c.ink.insert(c.ink.end(), p + x, p + end);
            x = end;
        }
        c.row_start.push_back(c.runs.size());
    }
    if (composites.size() >= 4) composites.erase(composites.begin());
    composites.push_back(std::move(c));
    return &composites.back();
}

bool plain_32bit(const SDL_Surface* s) {
    const SDL_PixelFormat* f = s->format;
    return f->BytesPerPixel == 4 && f->palette == nullptr && f->Rmask && f->Gmask && f->Bmask && f->Rloss == 0 &&
           f->Gloss == 0 && f->Bloss == 0 && !SDL_MUSTLOCK(s);
}

bool inside_clip(const SDL_Surface* s, const Rect& r) {
    const SDL_Rect& c = s->clip_rect;
    return within(r, Rect{c.x, c.y, c.w, c.h});
}

// `src` blitted at (x, y). Where what lies under it turns out to be one solid colour, a
// composite is copied instead of blending.
void blit_reusing(SDL_Surface* src, Composites& composites, SDL_Surface* dst, int x, int y) {
    SDL_Rect where{x, y, src->w, src->h};
    if (plain_32bit(dst) && src->w > 0 && src->h > 0 && inside_clip(dst, {x, y, src->w, src->h})) {
        const Uint32 backdrop = pixel_row(dst, y)[x];
        Uint32 differs = 0;
        for (int yy = y; yy < y + src->h && !differs; ++yy) {
            const Uint32* p = pixel_row(dst, yy) + x;
#if defined(__SSE2__)
            // Short rows far apart: fetch a few rows ahead.
            if (yy + 4 < y + src->h) {
                const char* ahead = reinterpret_cast<const char*>(pixel_row(dst, yy + 4) + x);
                for (int i = 0; i < src->w * 4; i += 64) _mm_prefetch(ahead + i, _MM_HINT_T0);
            }
#endif
            for (int i = 0; i < src->w; ++i) differs |= p[i] ^ backdrop;
        }
        if (!differs)
            if (const SolidComposite* c = composite_over(src, composites, dst->format->format, backdrop)) {
                // What lies there is the backdrop already: only the ink is written.
                for (int yy = 0; yy < c->h; ++yy) {
                    Uint32* row = pixel_row(dst, y + yy) + x;
                    c->row(yy, [](int, int) {}, [row](int at, const Uint32* ink, int n) { std::copy_n(ink, n, row + at); });
                }
                return;
            }
    }
    SDL_BlitSurface(src, nullptr, dst, &where);
}

// Pictures live for the whole process, so their composites can be kept by address.
Composites& picture_composites(const SDL_Surface* picture) {
    static auto* all = new std::map<const SDL_Surface*, Composites>();
    return (*all)[picture];
}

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

    // Coverage along one row, worked out once per row instead of once per pixel.
    struct Row {
        int x = 0, w = 0, r = 0;
        const Uint8* corner = nullptr;  // this row of the corner mask, or null where the row is straight
        bool empty = true;
        int at(int px) const {
            const int lx = px - x;
            if (empty || lx < 0 || lx >= w) return 0;
            if (!corner) return 255;
            if (lx < r) return corner[lx];
            if (lx >= w - r) return corner[w - 1 - lx];
            return 255;
        }
    };
    Row row(int py) const {
        Row out;
        const int ly = py - y;
        if (ly < 0 || ly >= h || w == 0) return out;
        out = {x, w, r, nullptr, false};
        const int cy = ly < r ? ly : (ly >= h - r ? h - 1 - ly : -1);
        if (cy >= 0) out.corner = mask->data() + std::size_t(cy) * std::size_t(r);
        return out;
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

// [SECTION] Pixels

// Something drawn in the same pass as the solid colour under it: each of its rows is put
// into a row buffer over the base value and the row goes out in one write.
struct Inlay {
    SDL_Surface* src = nullptr;
    Composites* composites = nullptr;
    Rect spot;
    std::vector<bool> done;  // rows written so far
    Uint32 over_value = 0;
    const SolidComposite* over = nullptr;

    Inlay(SDL_Surface* s, Composites* c, Rect r) : src(s), composites(c), spot(r), done(std::size_t(r.h), false) {}

    // Rows that could not be inlaid, blitted over what is there now: the same pixels
    // as blitting the whole at once, as a blit works pixel by pixel.
    void finish(SDL_Surface* dst) const {
        for (int y = 0; y < spot.h;) {
            if (done[std::size_t(y)]) {
                ++y;
                continue;
            }
            int end = y;
            while (end < spot.h && !done[std::size_t(end)]) ++end;
            SDL_Rect from{0, y, spot.w, end - y}, to{spot.x, spot.y + y, spot.w, end - y};
            SDL_BlitSurface(src, &from, dst, &to);
            y = end;
        }
    }
};

// Writes to one surface of any pixel format, with a fast path for the 32-bit formats
// window surfaces use. Everything goes through the surface's clip rectangle.
class PixelWriter {
public:
    explicit PixelWriter(SDL_Surface* s) : s_(s) {
        clip_ = s->clip_rect;
        locked_ = SDL_MUSTLOCK(s) && SDL_LockSurface(s) == 0;
        const SDL_PixelFormat* f = s->format;
        // Eight bits a channel, as the blending below works in bytes.
        fast_ = f->BytesPerPixel == 4 && f->palette == nullptr && f->Rmask && f->Gmask && f->Bmask &&
                f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0;
        rs_ = f->Rshift, gs_ = f->Gshift, bs_ = f->Bshift;
        rm_ = f->Rmask, gm_ = f->Gmask, bm_ = f->Bmask, am_ = f->Amask;
    }
    ~PixelWriter() {
        rows_done();
        if (locked_) SDL_UnlockSurface(s_);
    }
    PixelWriter(const PixelWriter&) = delete;
    PixelWriter& operator=(const PixelWriter&) = delete;

    bool fast() const { return fast_; }

    bool inside(int x, int y) const {
        return x >= clip_.x && y >= clip_.y && x < clip_.x + clip_.w && y < clip_.y + clip_.h;
    }

    static Uint32 mix(Uint32 src, Uint32 dst, int alpha) {
        // Exact rounding of (src*a + dst*(255-a)) / 255.
        const Uint32 t = src * Uint32(alpha) + dst * Uint32(255 - alpha) + 128;
        return (t + (t >> 8)) >> 8;
    }

    // Colour at `alpha` (0..255) over the pixel at (x, y); no-op outside the clip.
    void blend(int x, int y, Color c, int alpha) {
        if (alpha <= 0 || !inside(x, y)) return;
        Uint8* p = static_cast<Uint8*>(s_->pixels) + std::ptrdiff_t(y) * s_->pitch +
                   std::ptrdiff_t(x) * s_->format->BytesPerPixel;
        if (fast_) {
            Uint32* px = reinterpret_cast<Uint32*>(p);
            if (alpha >= 255) {
                *px = mapped(c);
                return;
            }
            *px = over(*px, c, alpha);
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

    // SDL_FillRect's pixels, written row by row: several times faster on 32-bit surfaces.
    // Inlays crossing a row go out with it.
    void fill(SDL_Rect r, Color c, std::vector<Inlay>* inlays = nullptr) {
        SDL_Rect cut;
        if (!SDL_IntersectRect(&r, &clip_, &cut)) return;
        if (!fast_) {
            if (locked_) SDL_UnlockSurface(s_);
            SDL_FillRect(s_, &cut, SDL_MapRGB(s_->format, c.r, c.g, c.b));
            if (locked_) SDL_LockSurface(s_);
            return;
        }
        const Uint32 v = mapped(c);
        for (int y = cut.y; y < cut.y + cut.h; ++y) {
            if (inlays && !inlays->empty()) put_row(y, cut.x, cut.x + cut.w, v, *inlays);
            else fill_row(row(y) + cut.x, cut.w, v);
        }
    }

    // Solid span [x0, x1) of row y.
    void span(int x0, int x1, int y, Color c, std::vector<Inlay>* inlays = nullptr) {
        fill(SDL_Rect{x0, y, x1 - x0, 1}, c, inlays);
    }

    // Row y from x0 to x1: the value `v`, with every inlay that lies wholly in the span on this row.
    // The span lies inside the clip.
    void put_row(int y, int x0, int x1, Uint32 v, std::vector<Inlay>& inlays, bool stream = true) {
        RowStream out(row(y) + x0, x1 - x0, stream);
        stream_span(out, y, x0, x1, v, &inlays);
    }

    // The next x1 - x0 pixels of `out`, which stand at [x0, x1) of row y: the value `v`,
    // with the inlays that lie wholly in the span on this row.
    void stream_span(RowStream& out, int y, int x0, int x1, Uint32 v, std::vector<Inlay>* inlays) {
        crossing_.clear();
        if (inlays)
            for (Inlay& in : *inlays) {
                if (y < in.spot.y || y >= in.spot.bottom() || in.spot.x < x0 || in.spot.right() > x1) continue;
                if (!in.over || in.over_value != v) {
                    in.over = composite_over(in.src, *in.composites, s_->format->format, v);
                    in.over_value = v;
                }
                if (!in.over) continue;
                // Inlays never overlap: kept in order from left to right.
                auto at = crossing_.end();
                while (at != crossing_.begin() && (*(at - 1))->spot.x > in.spot.x) --at;
                crossing_.insert(at, &in);
            }
        int at = x0;
        for (Inlay* in : crossing_) {
            out.fill(in->spot.x - at, v);
            // The inlay's row is put together in a small buffer first: a text row is many short
            // runs, and each run streamed on its own would cost more than the whole row.
            scratch_.assign(std::size_t(in->spot.w), v);
            in->over->row(
                y - in->spot.y, [](int, int) {},
                [&](int x, const Uint32* ink, int n) { std::copy_n(ink, n, scratch_.data() + x); });
            out.copy(scratch_.data(), in->spot.w);
            in->done[std::size_t(y - in->spot.y)] = true;
            at = in->spot.right();
        }
        out.fill(x1 - at, v);
    }

    Uint32 format() const { return s_->format->format; }

    // `c` at `alpha` over the pixel value `v`, as blend() would leave it.
    Uint32 over(Uint32 v, Color c, int alpha) { return over_value(v, c, alpha >= 255 ? mapped(c) : 0, alpha); }
    // The same, with `c`'s mapped value at hand.
    Uint32 over_value(Uint32 v, Color c, Uint32 c_mapped, int alpha) const {
        if (alpha <= 0) return v;
        if (alpha >= 255) return c_mapped;
        const Uint32 r = mix(c.r, (v & rm_) >> rs_, alpha);
        const Uint32 g = mix(c.g, (v & gm_) >> gs_, alpha);
        const Uint32 b = mix(c.b, (v & bm_) >> bs_, alpha);
        return (r << rs_) | (g << gs_) | (b << bs_) | (v & am_);
    }

    Uint32* row(int y) const { return pixel_row(s_, y); }

    // Asks for pixels [x0, x1) of row y ahead of blending them: corner pixels lie on rows
    // that were streamed out of the cache, and waiting for them one by one is slow.
    void prefetch(int x0, int x1, int y) const {
#if defined(__SSE2__)
        if (!fast_ || x0 >= x1) return;
        const char* p = reinterpret_cast<const char*>(row(y) + x0);
        const char* end = reinterpret_cast<const char*>(row(y) + x1);
        for (; p < end; p += 64) _mm_prefetch(p, _MM_HINT_T0);
        _mm_prefetch(end - 1, _MM_HINT_T0);
#else
        (void)x0, (void)x1, (void)y;
#endif
    }

    // SDL_MapRGB of the colour last asked for.
    Uint32 mapped(Color c) {
        if (!have_mapped_ || !(c == mapped_colour_)) {
            mapped_value_ = SDL_MapRGB(s_->format, c.r, c.g, c.b);
            mapped_colour_ = c;
            have_mapped_ = true;
        }
        return mapped_value_;
    }

private:
    SDL_Surface* s_;
    SDL_Rect clip_;
    bool locked_ = false;
    bool fast_ = false;
    bool have_mapped_ = false;
    Color mapped_colour_;
    Uint32 mapped_value_ = 0;
    Uint32 rs_ = 0, gs_ = 0, bs_ = 0, rm_ = 0, gm_ = 0, bm_ = 0, am_ = 0;
    std::vector<Inlay*> crossing_;
    std::vector<Uint32> scratch_;
};

// [SECTION] Text cache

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

// Least recently used, bounded, for rendered texts and measured sizes.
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

struct CachedText {
    SurfacePtr surface;
    Composites composites;
};

using TextKey = std::tuple<FontKey, std::string, Uint8, Uint8, Uint8>;
Lru<TextKey, CachedText>& text_cache() {
    static auto* cache = new Lru<TextKey, CachedText>(256);
    return *cache;
}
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
    if (auto* hit = cache.find(key)) return hit;
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{color.r, color.g, color.b, 255});
    if (!s) return nullptr;
    return &cache.put(key, CachedText{SurfacePtr(s), {}});
}

// [SECTION] Panel contents

// A content item ready to draw: its surface, its composites and where it goes.
struct Item {
    SDL_Surface* src = nullptr;
    Composites* composites = nullptr;
    Rect spot;
};

std::vector<Item> resolve(const std::vector<PanelContent>& contents) {
    std::vector<Item> items;
    for (const PanelContent& c : contents) {
        if (c.picture) {
            items.push_back({c.picture, &picture_composites(c.picture), {c.x, c.y, c.picture->w, c.picture->h}});
        } else if (CachedText* t = rendered_text(c.font, c.text, c.color)) {
            items.push_back({t->surface.get(), &t->composites, {c.x, c.y, t->surface->w, t->surface->h}});
        }
    }
    return items;
}

// Items that go in with the solid colour: wholly on it (inside one of `areas`), on the
// screen, and clear of every item before them, so that drawing order cannot matter.
// The rest are left in `later`, in order.
std::vector<Inlay> choose_inlays(SDL_Surface* screen, const std::vector<Item>& items,
                                 std::initializer_list<Rect> areas, std::vector<Item>& later) {
    std::vector<Inlay> inlays;
    const bool plain = plain_32bit(screen);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        const bool on_solid = std::any_of(areas.begin(), areas.end(), [&](const Rect& a) { return within(it.spot, a); });
        const bool clear = std::none_of(items.begin(), items.begin() + std::ptrdiff_t(i),
                                        [&](const Item& before) { return overlaps(before.spot, it.spot); });
        if (plain && on_solid && clear && it.spot.w > 0 && it.spot.h > 0 && inside_clip(screen, it.spot))
            inlays.emplace_back(it.src, it.composites, it.spot);
        else
            later.push_back(it);
    }
    return inlays;
}

void draw_items(SDL_Surface* screen, const std::vector<Item>& items) {
    for (const Item& it : items) blit_reusing(it.src, *it.composites, screen, it.spot.x, it.spot.y);
}

// Where a panel keeps its plain fill colour: inside, away from the border and the round
// corners, as two overlapping rectangles.
std::pair<Rect, Rect> panel_interior(const Rect& rect, int radius, int border_width) {
    const int r = std::clamp(radius, 0, std::min(std::max(0, rect.w), std::max(0, rect.h)) / 2);
    const int bw = std::max(0, border_width), edge = std::max(r, bw);
    return {{rect.x + edge, rect.y + bw, rect.w - 2 * edge, rect.h - 2 * bw},
            {rect.x + bw, rect.y + edge, rect.w - 2 * bw, rect.h - 2 * edge}};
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

// [SECTION] Filling

void fill_round_rect_with(SDL_Surface* screen, const Rect& rect, Color color, int radius,
                          std::vector<Inlay>* inlays) {
    if (!screen || rect.w <= 0 || rect.h <= 0) return;
    const Shape shape(rect.x, rect.y, rect.w, rect.h, radius);
    const Bounds b = clipped(screen, rect.x, rect.y, rect.w, rect.h);
    if (b.x0 >= b.x1 || b.y0 >= b.y1) return;
    const int r = shape.r;
    PixelWriter out(screen);
    for (int y = b.y0; y < b.y1 && r > 0; ++y) {
        if (y >= rect.y + r && y < rect.bottom() - r) continue;
        out.prefetch(b.x0, std::min(b.x1, rect.x + r), y);
        out.prefetch(std::max(b.x0, rect.right() - r), b.x1, y);
    }
    // The band between the corners is solid.
    out.fill(SDL_Rect{b.x0, std::max(b.y0, rect.y + r), b.x1 - b.x0,
                      std::min(b.y1, rect.bottom() - r) - std::max(b.y0, rect.y + r)},
             color, inlays);
    if (r == 0) return;
    for (int y = b.y0; y < b.y1; ++y) {
        if (y >= rect.y + r && y < rect.bottom() - r) continue;
        const Shape::Row cover = shape.row(y);
        const int left_end = std::min(b.x1, rect.x + r), right_start = std::max(b.x0, rect.right() - r);
        for (int x = b.x0; x < left_end; ++x) out.blend(x, y, color, cover.at(x));
        out.span(std::max(b.x0, rect.x + r), std::min(b.x1, rect.right() - r), y, color, inlays);
        for (int x = std::max(right_start, left_end); x < b.x1; ++x) out.blend(x, y, color, cover.at(x));
    }
}

// One pixel of a panel's corner: the fill at coverage `a` over `v`, then the border at `o`.
Uint32 corner_pixel(int a, int o, Uint32 v, Color fill, Uint32 fill_v, Color border, Uint32 border_v,
                    const PixelWriter& out) {
    const Uint32 p1 = a >= 255 ? fill_v : out.over_value(v, fill, fill_v, a);
    return o >= 255 ? border_v : out.over_value(p1, border, border_v, o);
}

// A panel corner square over one backdrop value, in the top-left corner's orientation; the
// other three corners are its mirror images.
struct CornerSprite {
    int w, h, r, width, edge;
    Uint32 fill_v, border_v, backdrop, format;
    std::vector<Uint32> px;
};

const CornerSprite& corner_sprite(const Shape& shape, const Shape& inner, int width, int edge, Color fill,
                                  Uint32 fill_v, Color border, Uint32 border_v, Uint32 backdrop,
                                  const PixelWriter& out) {
    static auto* sprites = new std::list<CornerSprite>();
    const Uint32 format = out.format();
    for (auto it = sprites->begin(); it != sprites->end(); ++it)
        if (it->w == shape.w && it->h == shape.h && it->r == shape.r && it->width == width && it->edge == edge &&
            it->fill_v == fill_v && it->border_v == border_v && it->backdrop == backdrop && it->format == format) {
            sprites->splice(sprites->begin(), *sprites, it);
            return sprites->front();
        }
    CornerSprite made{shape.w, shape.h, shape.r, width, edge, fill_v, border_v, backdrop, format, {}};
    made.px.resize(std::size_t(edge) * std::size_t(edge));
    for (int cy = 0; cy < edge; ++cy) {
        const Shape::Row f = shape.row(shape.y + cy), i = inner.row(shape.y + cy);
        for (int cx = 0; cx < edge; ++cx) {
            const int a = f.at(shape.x + cx);
            const int o = width == 0 ? 0 : a - i.at(shape.x + cx);
            made.px[std::size_t(cy) * std::size_t(edge) + std::size_t(cx)] =
                corner_pixel(a, o, backdrop, fill, fill_v, border, border_v, out);
        }
    }
    sprites->push_front(std::move(made));
    if (sprites->size() > 32) sprites->pop_back();
    return sprites->front();
}

// draw_panel in one pass: fill, border and inlays, row by row. Each pixel gets exactly
// what filling and then outlining would leave; only the round corners read what is under
// them, and every row is written once.
void draw_panel_with(SDL_Surface* screen, const Rect& rect, Color fill, Color border, int radius, int width,
                     std::vector<Inlay>* inlays) {
    if (!screen || rect.w <= 0 || rect.h <= 0) return;
    PixelWriter out(screen);
    if (!out.fast() || width < 0) {
        fill_round_rect_with(screen, rect, fill, radius, inlays);
        draw_round_rect_outline(screen, rect, border, radius, width);
        return;
    }
    const Bounds b = clipped(screen, rect.x, rect.y, rect.w, rect.h);
    if (b.x0 >= b.x1 || b.y0 >= b.y1) return;
    const Shape shape(rect.x, rect.y, rect.w, rect.h, radius);
    const int r = shape.r;
    // With no room inside, the outline covers the whole shape; with no width, nothing.
    const bool hollow = width > 0 && (rect.w - 2 * width <= 0 || rect.h - 2 * width <= 0);
    const Shape inner = width == 0 ? shape
                        : hollow   ? Shape(rect.x, rect.y, 0, 0, 0)
                                   : Shape(rect.x + width, rect.y + width, rect.w - 2 * width, rect.h - 2 * width,
                                           std::max(0, r - width));
    const int edge = hollow ? (rect.w + 1) / 2 : std::max(r, width);  // columns that may need coverage
    const Uint32 fill_v = out.mapped(fill), border_v = out.mapped(border);

    // Rows drawn solid across (borders and fill), and rows with round corners in them.
    const auto solid_row = [&](int y) {
        return !hollow && y >= inner.y + inner.r && y < inner.y + inner.h - inner.r;
    };
    const auto left_zone = [&] { return std::pair{std::max(rect.x, b.x0), std::min(rect.x + edge, b.x1)}; };
    const auto right_zone = [&] {
        return std::pair{std::max(std::max(rect.right() - edge, rect.x + edge), b.x0), std::min(rect.right(), b.x1)};
    };
    // The corners read what lies under them, from rows that were streamed out of the cache:
    // one touch per cache line first, in a tight loop, so that the misses overlap instead of
    // coming one by one between streamed rows.
    Uint32 touched = 0;
    int first_corner_row = -1;
    for (int y = b.y0; y < b.y1; ++y) {
        if (solid_row(y)) continue;
        if (first_corner_row < 0) first_corner_row = y;
        const Uint32* src = out.row(y);
        for (const auto& [from, to] : {left_zone(), right_zone()})
            for (int x = from; x < to; x += 16) touched |= src[x];
    }
    keep_value(touched);
    // Corners over one plain backdrop come out of a table worked out once for it.
    const bool square = !hollow && edge > 0 && rect.w >= 2 * edge && rect.h >= 2 * edge;
    const CornerSprite* sprite = nullptr;
    if (square && first_corner_row >= 0 && left_zone().first < left_zone().second) {
        const Uint32 backdrop = out.row(first_corner_row)[left_zone().first];
        sprite = &corner_sprite(shape, inner, width, edge, fill, fill_v, border, border_v, backdrop, out);
    }
    std::vector<Uint32> left, right;
    const auto draw_row = [&](int y) {
        RowStream row(out.row(y) + b.x0, b.x1 - b.x0);
        int at = b.x0;
        // Writes [from, to) of the row, clipped, in one value.
        const auto solid = [&](int from, int to, Uint32 v, bool with_inlays) {
            from = std::max(from, at), to = std::min(to, b.x1);
            if (from >= to) return;
            if (with_inlays) out.stream_span(row, y, from, to, v, inlays);
            else row.fill(to - from, v);
            at = to;
        };
        const Shape::Row f = shape.row(y), i = inner.row(y);
        // Works out the zone [from, to) of the row pixel by pixel into `into`; `under` is the row.
        const auto work_out = [&](std::pair<int, int> zone, const Uint32* under, std::vector<Uint32>& into) {
            const auto [from, to] = zone;
            into.resize(std::size_t(std::max(0, to - from)));
            const int cy = y < rect.y + edge ? y - rect.y : rect.bottom() - 1 - y;
            for (int x = from; x < to; ++x) {
                Uint32& px = into[std::size_t(x - from)];
                if (sprite && under[x] == sprite->backdrop) {
                    const int cx = x < rect.x + edge ? x - rect.x : rect.right() - 1 - x;
                    px = sprite->px[std::size_t(cy) * std::size_t(edge) + std::size_t(cx)];
                    continue;
                }
                const int a = f.at(x);
                px = corner_pixel(a, width == 0 ? 0 : a - i.at(x), under[x], fill, fill_v, border, border_v, out);
            }
            return from;
        };
        const auto put = [&](int from, const std::vector<Uint32>& worked) {
            const int skip = std::max(0, at - from), n = int(worked.size()) - skip;
            if (n <= 0) return;
            row.copy(worked.data() + skip, n);
            at = from + skip + n;
        };
        const bool inner_band = solid_row(y);
        if (inner_band && width > 0) {
            solid(rect.x, inner.x, border_v, false);
            solid(inner.x, inner.x + inner.w, fill_v, true);
            solid(inner.x + inner.w, rect.right(), border_v, false);
            return;
        }
        if (inner_band) {
            solid(rect.x, rect.right(), fill_v, true);
            return;
        }
        const bool inner_rows = !hollow && y >= inner.y && y < inner.y + inner.h;
        // Both corners are read before anything of the row is streamed out: reading a line
        // that a streaming store has just touched would stall on it.
        const Uint32* under = out.row(y);
        const int left_from = work_out(left_zone(), under, left);
        const int right_from = work_out(right_zone(), under, right);
        put(left_from, left);
        solid(rect.x + edge, rect.right() - edge, inner_rows ? fill_v : border_v, inner_rows);
        put(right_from, right);
    };
    for (int y = b.y0; y < b.y1; ++y) draw_row(y);
}

std::optional<Uint32> blend_fill_with(SDL_Surface* screen, const Rect& rect, Color color, int alpha,
                                      std::vector<Inlay>* inlays) {
    if (!screen || alpha <= 0) return std::nullopt;
    const Bounds b = clipped(screen, rect.x, rect.y, rect.w, rect.h);
    if (b.x0 >= b.x1 || b.y0 >= b.y1) return std::nullopt;
    alpha = std::min(alpha, 255);
    PixelWriter out(screen);
    if (!out.fast()) {
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x) out.blend(x, y, color, alpha);
        return std::nullopt;
    }
    const SDL_PixelFormat* f = screen->format;
    const auto blended = [&](Uint32 v) {
        const Uint32 r = PixelWriter::mix(color.r, (v & f->Rmask) >> f->Rshift, alpha);
        const Uint32 g = PixelWriter::mix(color.g, (v & f->Gmask) >> f->Gshift, alpha);
        const Uint32 bl = PixelWriter::mix(color.b, (v & f->Bmask) >> f->Bshift, alpha);
        return (r << f->Rshift) | (g << f->Gshift) | (bl << f->Bshift) | (v & f->Amask);
    };
    // Screens are mostly runs of one colour, often whole rows: blend once per run.
    const Uint32 start = out.row(b.y0)[b.x0], start_out = blended(start);
    Uint32 last_in = start, last_out = start_out;
    const int n = b.x1 - b.x0;
    const auto finish_row = [&](int y, bool plain) {
        Uint32* p = out.row(y) + b.x0;
        if (plain) {
            // The row has just been read: written back through the cache.
            if (inlays && !inlays->empty()) out.put_row(y, b.x0, b.x1, start_out, *inlays, false);
            else std::fill_n(p, n, start_out);
            return;
        }
        for (int i = 0; i < n; ++i) {
            const Uint32 v = p[i];
            if (v != last_in) last_in = v, last_out = blended(v);
            p[i] = last_out;
        }
    };
    // The rows come straight from memory, where one stream of reads waits on itself: four
    // bands of the screen are read side by side, which reads about twice as fast.
    const int band = (b.y1 - b.y0 + 3) / 4;
    for (int k = 0; k < band; ++k) {
        const int y0 = b.y0 + k, y1 = y0 + band, y2 = y1 + band, y3 = y2 + band;
        if (y3 < b.y1) {
            const Uint32 *p0 = out.row(y0) + b.x0, *p1 = out.row(y1) + b.x0, *p2 = out.row(y2) + b.x0,
                         *p3 = out.row(y3) + b.x0;
            Uint32 d0 = 0, d1 = 0, d2 = 0, d3 = 0;
            for (int i = 0; i < n; ++i) {
                d0 |= p0[i] ^ start;
                d1 |= p1[i] ^ start;
                d2 |= p2[i] ^ start;
                d3 |= p3[i] ^ start;
            }
            finish_row(y0, d0 == 0), finish_row(y1, d1 == 0), finish_row(y2, d2 == 0), finish_row(y3, d3 == 0);
            continue;
        }
        for (int y = y0; y < b.y1; y += band) {
            const Uint32* p = out.row(y) + b.x0;
            Uint32 d = 0;
            for (int i = 0; i < n; ++i) d |= p[i] ^ start;
            finish_row(y, d == 0);
        }
    }
    return start_out;
}

}  // namespace

// [SECTION] Shapes

void fill_round_rect(SDL_Surface* screen, const Rect& rect, Color color, int radius) {
    fill_round_rect_with(screen, rect, color, radius, nullptr);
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
        if (y >= band_top && y < band_bottom) continue;
        out.prefetch(b.x0, std::min(b.x1, edge_left), y);
        out.prefetch(std::max(b.x0, edge_right), b.x1, y);
    }
    for (int y = b.y0; y < b.y1; ++y) {
        if (y >= band_top && y < band_bottom) {
            out.span(std::max(b.x0, rect.x), std::min(b.x1, inner.x), y, color);
            out.span(std::max(b.x0, inner.x + inner.w), std::min(b.x1, rect.right()), y, color);
            continue;
        }
        const Shape::Row o = outer.row(y), i = inner.row(y);
        const int left_end = std::min(b.x1, edge_left);
        for (int x = b.x0; x < left_end; ++x) out.blend(x, y, color, o.at(x) - i.at(x));
        const bool in_inner_rows = y >= inner.y && y < inner.y + inner.h;
        if (!in_inner_rows) out.span(std::max(b.x0, edge_left), std::min(b.x1, edge_right), y, color);
        for (int x = std::max(left_end, std::max(b.x0, edge_right)); x < b.x1; ++x)
            out.blend(x, y, color, o.at(x) - i.at(x));
    }
}

void blend_fill(SDL_Surface* screen, const Rect& rect, Color color, int alpha) {
    blend_fill_with(screen, rect, color, alpha, nullptr);
}

void blend_fill(SDL_Surface* screen, const Rect& rect, Color color, int alpha,
                const std::vector<PanelContent>& contents) {
    if (!screen) return;
    const std::vector<Item> items = resolve(contents);
    std::vector<Item> later;
    const Bounds b = clipped(screen, rect.x, rect.y, rect.w, rect.h);
    std::vector<Inlay> inlays = choose_inlays(screen, items, {Rect{b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0}}, later);
    blend_fill_with(screen, rect, color, alpha, &inlays);
    for (const Inlay& in : inlays) in.finish(screen);
    draw_items(screen, later);
}

// [SECTION] Text services

int text_width(TTF_Font* font, const std::string& text) { return text_size(font, text).w; }

int font_line_size(TTF_Font* font) { return font ? TTF_FontLineSkip(font) : 0; }

TextSize text_size(TTF_Font* font, const std::string& text) {
    if (!font) return {};
    if (text.empty()) return {0, TTF_FontHeight(font)};
    SizeKey key{font_key(font), text};
    auto& cache = size_cache();
    if (TextSize* hit = cache.find(key)) return *hit;
    int w = 0, h = 0;
    TextSize size{0, TTF_FontHeight(font)};
    if (TTF_SizeUTF8(font, text.c_str(), &w, &h) == 0) size = {w, h};
    return cache.put(key, size);
}

Rect draw_text(SDL_Surface* screen, TTF_Font* font, const std::string& text, Color color, int x, int y) {
    CachedText* t = rendered_text(font, text, color);
    if (!t) return {x, y, 0, font ? TTF_FontHeight(font) : 0};
    if (screen) blit_reusing(t->surface.get(), t->composites, screen, x, y);
    return {x, y, t->surface->w, t->surface->h};
}

// [SECTION] Widgets

void draw_panel(SDL_Surface* screen, const Rect& rect, Color fill_color, Color border_color, int radius,
                int border_width) {
    draw_panel_with(screen, rect, fill_color, border_color, radius, border_width, nullptr);
}

void draw_panel(SDL_Surface* screen, const Rect& rect, Color fill_color, Color border_color, int radius,
                int border_width, const std::vector<PanelContent>& contents) {
    if (!screen) return;
    const std::vector<Item> items = resolve(contents);
    std::vector<Item> later;
    const auto [wide, tall] = panel_interior(rect, radius, border_width);
    std::vector<Inlay> inlays = choose_inlays(screen, items, {wide, tall}, later);
    draw_panel_with(screen, rect, fill_color, border_color, radius, border_width, &inlays);
    for (const Inlay& in : inlays) in.finish(screen);
    draw_items(screen, later);
}

void draw_button(SDL_Surface* screen, const Rect& rect, const std::string& label, TTF_Font* font, Color fill_color,
                 Color border_color, Color text_color) {
    std::vector<PanelContent> contents;
    if (!label.empty()) {
        const TextSize s = text_size(font, label);
        contents.push_back({font, label, text_color, nullptr, rect.centerx() - s.w / 2, rect.centery() - s.h / 2});
    }
    draw_panel(screen, rect, fill_color, border_color, 18, 3, contents);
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
        draw_text(screen, font, line, color, left ? rect.x : rect.centerx() - text_size(font, line).w / 2, y);
        y += lh;
    }
}
