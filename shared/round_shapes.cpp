// The rasteriser of rounded shapes: antialiased rounded rectangles, their outlines,
// translucent fills, and a panel (fill and outline) drawn in one pass. Solid parts are
// written whole; only the pixels a round corner covers in part are blended, each by its
// coverage.
#include "round_shapes.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <vector>

#include "senior_helpers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// [SECTION] Pixels

// Exact rounding of (src * alpha + dst * (255 - alpha)) / 255.
Uint32 mix(Uint32 src, Uint32 dst, int alpha) {
    const Uint32 t = src * Uint32(alpha) + dst * Uint32(255 - alpha) + 128;
    return (t + (t >> 8)) >> 8;
}

// Blends single pixels of one surface, through its clip rectangle. 32-bit surfaces with
// eight bits a channel (the window's) are worked on directly; any other format through
// SDL_GetRGB and SDL_MapRGB.
class Pixels {
public:
    explicit Pixels(SDL_Surface* s) : s_(s), clip_(s->clip_rect) {
        locked_ = SDL_MUSTLOCK(s) && SDL_LockSurface(s) == 0;
        const SDL_PixelFormat* f = s->format;
        direct_ = f->BytesPerPixel == 4 && f->palette == nullptr && f->Rmask && f->Gmask && f->Bmask && f->Rloss == 0 &&
                  f->Gloss == 0 && f->Bloss == 0;
    }
    ~Pixels() {
        if (locked_) SDL_UnlockSurface(s_);
    }
    Pixels(const Pixels&) = delete;
    Pixels& operator=(const Pixels&) = delete;

    // `c` at `alpha` (0..255) over the pixel at (x, y); nothing outside the clip.
    void blend(int x, int y, Color c, int alpha) {
        if (alpha <= 0 || x < clip_.x || y < clip_.y || x >= clip_.x + clip_.w || y >= clip_.y + clip_.h) return;
        Uint8* p = static_cast<Uint8*>(s_->pixels) + std::ptrdiff_t(y) * s_->pitch +
                   std::ptrdiff_t(x) * s_->format->BytesPerPixel;
        const SDL_PixelFormat* f = s_->format;
        if (direct_) {
            Uint32& v = *reinterpret_cast<Uint32*>(p);
            v = over(v, c, alpha >= 255 ? SDL_MapRGB(f, c.r, c.g, c.b) : 0, alpha);
            return;
        }
        Uint32 v = 0;
        std::memcpy(&v, p, f->BytesPerPixel);
        Uint8 r, g, b;
        SDL_GetRGB(v, f, &r, &g, &b);
        const Uint32 out =
            SDL_MapRGB(f, Uint8(mix(c.r, r, alpha)), Uint8(mix(c.g, g, alpha)), Uint8(mix(c.b, b, alpha)));
        std::memcpy(p, &out, f->BytesPerPixel);
    }

    // Solid span [x0, x1) of row y, clipped.
    void span(int x0, int x1, int y, Color c) { fill(SDL_Rect{x0, y, x1 - x0, 1}, c); }

    void fill(SDL_Rect r, Color c) {
        if (r.w <= 0 || r.h <= 0) return;
        if (locked_) SDL_UnlockSurface(s_);
        SDL_FillRect(s_, &r, SDL_MapRGB(s_->format, c.r, c.g, c.b));
        if (locked_) SDL_LockSurface(s_);
    }

    Uint32* row(int y) const {
        return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s_->pixels) + std::ptrdiff_t(y) * s_->pitch);
    }

    // `c` (mapped to `c_mapped`) at `alpha` over the pixel value `v`, as blend() leaves it.
    Uint32 over(Uint32 v, Color c, Uint32 c_mapped, int alpha) const {
        if (alpha <= 0) return v;
        if (alpha >= 255) return c_mapped;
        const SDL_PixelFormat* f = s_->format;
        const Uint32 r = mix(c.r, (v & f->Rmask) >> f->Rshift, alpha);
        const Uint32 g = mix(c.g, (v & f->Gmask) >> f->Gshift, alpha);
        const Uint32 b = mix(c.b, (v & f->Bmask) >> f->Bshift, alpha);
        return (r << f->Rshift) | (g << f->Gshift) | (b << f->Bshift) | (v & f->Amask);
    }

private:
    SDL_Surface* s_;
    SDL_Rect clip_;
    bool locked_ = false, direct_ = false;
};

// [SECTION] Rows streamed out

// Writes one row left to right in pieces, with streaming stores: a panel's rows are not
// read again soon, and every cache line goes out whole without being read first (as
// SDL_FillRect writes the background).
class RowStream {
public:
    RowStream(Uint32* row, int n) : p_(row), n_(n) {}
    RowStream(const RowStream&) = delete;
    RowStream& operator=(const RowStream&) = delete;

    // Orders the streaming stores before whatever reads the surface next.
    static void done() {
#if defined(__SSE2__)
        _mm_sfence();
#endif
    }

    void fill(int count, Uint32 v) {
#if defined(__SSE2__)
        const __m128i four = _mm_set1_epi32(int(v));
        put(
            count, [v](int) { return v; }, [four](int) { return four; });
#else
        put(count, [v](int) { return v; });
#endif
    }
    void copy(const Uint32* src, int count) {
        const int base = i_;
#if defined(__SSE2__)
        put(
            count, [src, base](int k) { return src[k - base]; },
            [src, base](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + (k - base))); });
#else
        put(count, [src, base](int k) { return src[k - base]; });
#endif
    }

private:
#if defined(__SSE2__)
    template <class One, class Four>
    void put(int count, One one, Four four) {
        // A local index and pointer, so that the stores cannot be taken to change them.
        Uint32* const p = p_;
        int i = i_;
        const int end = std::min(n_, i + count);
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
        i_ = std::max(i_, end);
    }
#else
    template <class One>
    void put(int count, One one) {
        const int end = std::min(n_, i_ + count);
        for (int i = i_; i < end; ++i) p_[i] = one(i);
        i_ = std::max(i_, end);
    }
#endif

    Uint32* p_;
    int n_, i_ = 0;
};

// [SECTION] Corner coverage

// Coverage (0..255) of each pixel of an r x r corner square by a quarter disc of
// radius r centred on the square's inner corner (r, r). Worked out once per radius by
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
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};
Bounds clipped(const SDL_Surface* s, const Rect& r) {
    const SDL_Rect& c = s->clip_rect;
    return {std::max(r.x, c.x), std::max(r.y, c.y), std::min(r.right(), c.x + c.w), std::min(r.bottom(), c.y + c.h)};
}

}  // namespace

// [SECTION] Shapes

void fill_round_rect(SDL_Surface* screen, const Rect& rect, Color color, int radius) {
    if (!screen || rect.w <= 0 || rect.h <= 0) return;
    const Bounds b = clipped(screen, rect);
    if (b.empty()) return;
    const Shape shape(rect.x, rect.y, rect.w, rect.h, radius);
    const int r = shape.r;
    Pixels out(screen);
    // The band between the corners is solid.
    const int band_top = std::max(b.y0, rect.y + r), band_bottom = std::min(b.y1, rect.bottom() - r);
    out.fill(SDL_Rect{b.x0, band_top, b.x1 - b.x0, band_bottom - band_top}, color);
    if (r == 0) return;
    for (int y = b.y0; y < b.y1; ++y) {
        if (y >= rect.y + r && y < rect.bottom() - r) continue;
        const Shape::Row cover = shape.row(y);
        const int left_end = std::min(b.x1, rect.x + r), right_start = std::max(b.x0, rect.right() - r);
        for (int x = b.x0; x < left_end; ++x) out.blend(x, y, color, cover.at(x));
        out.span(std::max(b.x0, rect.x + r), std::min(b.x1, rect.right() - r), y, color);
        for (int x = std::max(right_start, left_end); x < b.x1; ++x) out.blend(x, y, color, cover.at(x));
    }
}

void draw_round_rect_outline(SDL_Surface* screen, const Rect& rect, Color color, int radius, int width) {
    if (!screen || rect.w <= 0 || rect.h <= 0 || width <= 0) return;
    const Shape outer(rect.x, rect.y, rect.w, rect.h, radius);
    const Shape inner(rect.x + width, rect.y + width, rect.w - 2 * width, rect.h - 2 * width,
                      std::max(0, outer.r - width));
    if (inner.w <= 0 || inner.h <= 0) {
        // No room inside: the outline is the whole shape.
        fill_round_rect(screen, rect, color, radius);
        return;
    }
    const Bounds b = clipped(screen, rect);
    if (b.empty()) return;
    // Rows and columns past the inner shape's corners are either solid or empty;
    // only the edge columns need coverage.
    const int band_top = inner.y + inner.r, band_bottom = inner.y + inner.h - inner.r;
    const int edge_left = inner.x + inner.r, edge_right = inner.x + inner.w - inner.r;
    Pixels out(screen);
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

// [SECTION] Translucent fills

void blend_fill(SDL_Surface* screen, const Rect& rect, Color color, int alpha) {
    if (!screen || alpha <= 0) return;
    const Bounds b = clipped(screen, rect);
    if (b.empty()) return;
    alpha = std::min(alpha, 255);
    Pixels out(screen);
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) out.blend(x, y, color, alpha);
}

Color blend_fill_over(SDL_Surface* screen, const Rect& rect, Color color, int alpha, Color under) {
    if (!screen) return under;
    alpha = std::clamp(alpha, 0, 255);
    // The backdrop as the surface holds it, then what blending leaves of it.
    Color held;
    SDL_GetRGB(SDL_MapRGB(screen->format, under.r, under.g, under.b), screen->format, &held.r, &held.g, &held.b);
    const Color veiled{Uint8(mix(color.r, held.r, alpha)), Uint8(mix(color.g, held.g, alpha)),
                       Uint8(mix(color.b, held.b, alpha))};
    const Color result = alpha == 0 ? held : veiled;
    if (alpha > 0) {
        SDL_Rect r{rect.x, rect.y, rect.w, rect.h};
        if (r.w > 0 && r.h > 0) SDL_FillRect(screen, &r, SDL_MapRGB(screen->format, result.r, result.g, result.b));
    }
    return result;
}

// [SECTION] A panel in one pass

bool plain_32bit(const SDL_Surface* s) {
    const SDL_PixelFormat* f = s->format;
    return f->BytesPerPixel == 4 && f->palette == nullptr && f->Rmask && f->Gmask && f->Bmask && f->Rloss == 0 &&
           f->Gloss == 0 && f->Bloss == 0 && !SDL_MUSTLOCK(s);
}

std::pair<Rect, Rect> panel_interior(const Rect& rect, int radius, int border_width) {
    const int r = std::clamp(radius, 0, std::min(std::max(0, rect.w), std::max(0, rect.h)) / 2);
    const int bw = std::max(0, border_width), edge = std::max(r, bw);
    return {{rect.x + edge, rect.y + bw, rect.w - 2 * edge, rect.h - 2 * bw},
            {rect.x + bw, rect.y + edge, rect.w - 2 * bw, rect.h - 2 * edge}};
}

namespace {

// One pixel of a panel's corner: the fill at coverage `a` over `v`, then the border at `o`.
Uint32 corner_pixel(const Pixels& out, Uint32 v, int a, int o, Color fill, Uint32 fill_v, Color border,
                    Uint32 border_v) {
    return out.over(out.over(v, fill, fill_v, a), border, border_v, o);
}

// A panel's corner square over one backdrop value, in the top-left corner's orientation;
// the other three corners are its mirror images.
struct CornerSprite {
    int w, h, r, width, edge;
    Uint32 fill_v, border_v, backdrop, format;
    std::vector<Uint32> px;
};

const CornerSprite& corner_sprite(const Shape& shape, const Shape& inner, int width, int edge, Color fill,
                                  Uint32 fill_v, Color border, Uint32 border_v, Uint32 backdrop, Uint32 format,
                                  const Pixels& out) {
    static auto* sprites = new std::list<CornerSprite>();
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
            const int a = f.at(shape.x + cx), o = width == 0 ? 0 : a - i.at(shape.x + cx);
            made.px[std::size_t(cy) * std::size_t(edge) + std::size_t(cx)] =
                corner_pixel(out, backdrop, a, o, fill, fill_v, border, border_v);
        }
    }
    sprites->push_front(std::move(made));
    if (sprites->size() > 32) sprites->pop_back();
    return sprites->front();
}

}  // namespace

// Each row gets exactly what filling and then outlining would leave it. Only the round
// corners read what is under them, and they are worked out before their row goes out:
// reading a line that a streaming store has just touched would wait on it.
void draw_panel_rows(SDL_Surface* screen, const Rect& rect, Color fill, Color border, int radius, int width,
                     const std::vector<Inlay>& inlays, const Color* under) {
    if (!screen || rect.w <= 0 || rect.h <= 0) return;
    if (!plain_32bit(screen) || width < 0) {
        fill_round_rect(screen, rect, fill, radius);
        draw_round_rect_outline(screen, rect, border, radius, width);
        return;
    }
    const Bounds b = clipped(screen, rect);
    if (b.empty()) return;
    Pixels out(screen);
    const Shape shape(rect.x, rect.y, rect.w, rect.h, radius);
    const int r = shape.r;
    // With no room inside, the outline covers the whole shape; with no width, nothing.
    const bool hollow = width > 0 && (rect.w - 2 * width <= 0 || rect.h - 2 * width <= 0);
    const Shape inner = width == 0 ? shape
                        : hollow   ? Shape(rect.x, rect.y, 0, 0, 0)
                                   : Shape(rect.x + width, rect.y + width, rect.w - 2 * width, rect.h - 2 * width,
                                           std::max(0, r - width));
    const int edge = hollow ? (rect.w + 1) / 2 : std::max(r, width);  // columns that may need coverage
    const Uint32 format = screen->format->format;
    const Uint32 fill_v = SDL_MapRGB(screen->format, fill.r, fill.g, fill.b);
    const Uint32 border_v = SDL_MapRGB(screen->format, border.r, border.g, border.b);
    const int left_from = std::max(rect.x, b.x0), left_to = std::min(rect.x + edge, b.x1);
    const int right_from = std::max(std::max(rect.right() - edge, rect.x + edge), b.x0);
    const int right_to = std::min(rect.right(), b.x1);

    // The corners read what lies under them, from rows that left the cache when they were
    // filled: one touch per cache line first, in a tight loop, so that the misses overlap
    // instead of coming one by one between streamed rows.
    const auto band = [&](int y) { return !hollow && y >= inner.y + inner.r && y < inner.y + inner.h - inner.r; };
    // Corners over a plain backdrop, as panels mostly lie, come from a table worked out once.
    const bool square = !hollow && edge > 0 && rect.w >= 2 * edge && rect.h >= 2 * edge;
    const bool known = under && square;  // then nothing under the panel is read
    if (!known) {
        Uint32 touched = 0;
        for (int y = b.y0; y < b.y1; ++y) {
            if (band(y)) continue;
            const Uint32* p = out.row(y);
            for (int x = left_from; x < left_to; x += 16) touched |= p[x];
            for (int x = right_from; x < right_to; x += 16) touched |= p[x];
        }
        volatile Uint32 keep = touched;  // so that the loads are not dropped
        (void)keep;
    }
    const CornerSprite* sprite = nullptr;
    int first_corner_row = b.y0;
    while (first_corner_row < b.y1 && band(first_corner_row)) ++first_corner_row;
    if (square && first_corner_row < b.y1 && left_from < left_to) {
        const Uint32 backdrop =
            known ? SDL_MapRGB(screen->format, under->r, under->g, under->b) : out.row(first_corner_row)[left_from];
        sprite = &corner_sprite(shape, inner, width, edge, fill, fill_v, border, border_v, backdrop, format, out);
    }

    std::vector<Uint32> left, right, scratch;
    std::vector<const Inlay*> crossing;
    for (int y = b.y0; y < b.y1; ++y) {
        Uint32* const p = out.row(y);
        RowStream row(p + b.x0, b.x1 - b.x0);
        int at = b.x0;
        // [from, to) of the row in one value; with `with_inlays`, the inlays crossing it too.
        const auto solid = [&](int from, int to, Uint32 v, bool with_inlays) {
            from = std::max(from, at), to = std::min(to, b.x1);
            if (from >= to) return;
            if (with_inlays) {
                crossing.clear();
                for (const Inlay& in : inlays)
                    if (y >= in.spot.y && y < in.spot.bottom() && in.spot.x >= from && in.spot.right() <= to)
                        crossing.push_back(&in);
                std::sort(crossing.begin(), crossing.end(),
                          [](const Inlay* a, const Inlay* c) { return a->spot.x < c->spot.x; });
                for (const Inlay* in : crossing) {
                    row.fill(in->spot.x - at, v);
                    scratch.assign(std::size_t(in->spot.w), v);
                    in->put_row(y - in->spot.y, scratch.data());
                    row.copy(scratch.data(), in->spot.w);
                    at = in->spot.right();
                }
            }
            row.fill(to - at, v);
            at = to;
        };
        if (band(y)) {
            if (width > 0) {
                solid(rect.x, inner.x, border_v, false);
                solid(inner.x, inner.x + inner.w, fill_v, true);
                solid(inner.x + inner.w, rect.right(), border_v, false);
            } else {
                solid(rect.x, rect.right(), fill_v, true);
            }
            continue;
        }
        // A row through the round corners: both corners are worked out pixel by pixel
        // (the fill at its coverage over what is there, then the border at its own).
        const Shape::Row f = shape.row(y), i = inner.row(y);
        const int cy = y < rect.y + edge ? y - rect.y : rect.bottom() - 1 - y;
        const auto work_out = [&](int from, int to, std::vector<Uint32>& into) {
            into.resize(std::size_t(std::max(0, to - from)));
            for (int x = from; x < to; ++x) {
                Uint32& px = into[std::size_t(x - from)];
                if (sprite && (known || p[x] == sprite->backdrop)) {
                    const int cx = x < rect.x + edge ? x - rect.x : rect.right() - 1 - x;
                    px = sprite->px[std::size_t(cy) * std::size_t(edge) + std::size_t(cx)];
                    continue;
                }
                const int a = f.at(x);
                px = corner_pixel(out, p[x], a, width == 0 ? 0 : a - i.at(x), fill, fill_v, border, border_v);
            }
        };
        work_out(left_from, left_to, left);
        work_out(right_from, right_to, right);
        const auto put = [&](int from, const std::vector<Uint32>& worked) {
            const int skip = std::max(0, at - from), n = int(worked.size()) - skip;
            if (n <= 0) return;
            row.copy(worked.data() + skip, n);
            at = from + skip + n;
        };
        const bool inner_rows = !hollow && y >= inner.y && y < inner.y + inner.h;
        put(left_from, left);
        solid(rect.x + edge, rect.right() - edge, inner_rows ? fill_v : border_v, inner_rows);
        put(right_from, right);
    }
    RowStream::done();
}
