// The widgets the module exists for: panels with what lies on them, buttons, and word
// wrapping. The shapes come from round_shapes.cpp, the texts from text_cache.cpp.
#include "senior_helpers.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "round_shapes.h"
#include "text_cache.h"

namespace {

bool within(const Rect& r, const Rect& area) {
    return r.x >= area.x && r.y >= area.y && r.right() <= area.right() && r.bottom() <= area.bottom();
}

bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

bool inside_clip(const SDL_Surface* s, const Rect& r) {
    const SDL_Rect& c = s->clip_rect;
    return within(r, Rect{c.x, c.y, c.w, c.h});
}

// Where `c` lands, or nothing when it draws nothing.
std::optional<Rect> spot_of(const PanelContent& c) {
    if (c.picture) return Rect{c.x, c.y, c.picture->w, c.picture->h};
    if (!c.font || c.text.empty()) return std::nullopt;
    const TextSize size = text_size(c.font, c.text);
    return Rect{c.x, c.y, size.w, size.h};
}

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

// `picture` as blitted over the plain pixel value `plain` of `screen`'s format, for the
// picture number `slot` of a panel. Each slot keeps the last one it made, as a panel
// shows the same picture frame after frame; the picture cache keeps the one copy of each.
SDL_Surface* picture_over(SDL_Surface* picture, const SDL_Surface* screen, Uint32 plain, std::size_t slot) {
    struct Made {
        SurfacePtr surface;
        const SDL_Surface* picture = nullptr;
        Uint32 plain = 0;
    };
    static auto* made = new std::vector<Made>();
    if (made->size() <= slot) made->resize(slot + 1);
    Made& m = (*made)[slot];
    SurfacePtr& s = m.surface;
    if (s && m.picture == picture && m.plain == plain && s->format->format == screen->format->format) return s.get();
    if (!s || s->w != picture->w || s->h != picture->h || s->format->format != screen->format->format)
        s.reset(SDL_CreateRGBSurfaceWithFormat(0, picture->w, picture->h, 32, screen->format->format));
    m.picture = nullptr;
    if (!s) return nullptr;
    SDL_FillRect(s.get(), nullptr, plain);
    SDL_BlitSurface(picture, nullptr, s.get(), nullptr);
    m.picture = picture, m.plain = plain;
    return s.get();
}

void draw_content(SDL_Surface* screen, const PanelContent& c) {
    if (c.picture) {
        SDL_Rect to{c.x, c.y, c.picture->w, c.picture->h};
        SDL_BlitSurface(c.picture, nullptr, screen, &to);
    } else {
        draw_text(screen, c.font, c.text, c.color, c.x, c.y);
    }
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
    const bool space = cp == 0x85 || cp == 0xa0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200a) || cp == 0x2028 ||
                       cp == 0x2029 || cp == 0x202f || cp == 0x205f || cp == 0x3000;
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

// [SECTION] Veil

void blend_fill(SDL_Surface* screen, const Rect& rect, Color color, int alpha,
                const std::vector<PanelContent>& contents) {
    if (!screen) return;
    blend_fill(screen, rect, color, alpha);
    for (const PanelContent& c : contents) draw_content(screen, c);
}

// [SECTION] Widgets

void draw_panel(SDL_Surface* screen, const Rect& rect, Color fill_color, Color border_color, int radius,
                int border_width) {
    draw_panel(screen, rect, fill_color, border_color, radius, border_width, {});
}

namespace {

// draw_panel with its contents, over plain `under` when it is given.
void panel_with(SDL_Surface* screen, const Rect& rect, Color fill_color, Color border_color, int radius,
                int border_width, const std::vector<PanelContent>& contents, const Color* under) {
    if (!screen) return;
    // What lies wholly on the plain fill, clear of every content before it, goes out with
    // the panel's rows; the rest is drawn over it afterwards, in order.
    const auto [wide, tall] = panel_interior(rect, radius, border_width);
    std::vector<Inlay> inlays;
    std::vector<const PanelContent*> later;
    std::vector<Rect> before;
    std::size_t pictures = 0;
    const Uint32 fill_v = SDL_MapRGB(screen->format, fill_color.r, fill_color.g, fill_color.b);
    for (const PanelContent& c : contents) {
        const std::optional<Rect> spot = spot_of(c);
        if (!spot) continue;
        const bool clear =
            std::none_of(before.begin(), before.end(), [&](const Rect& r) { return overlaps(r, *spot); });
        const bool inlaid =
            plain_32bit(screen) && (within(*spot, wide) || within(*spot, tall)) && inside_clip(screen, *spot) && clear;
        before.push_back(*spot);
        if (inlaid && c.picture) {
            if (SDL_Surface* over = picture_over(c.picture, screen, fill_v, pictures++)) {
                inlays.push_back({*spot, [over](int row, Uint32* out) {
                                      const auto* from = static_cast<const Uint8*>(over->pixels) + row * over->pitch;
                                      std::memcpy(out, from, std::size_t(over->w) * 4);
                                  }});
                continue;
            }
        } else if (inlaid) {
            const auto ink = text_ink(c.font, c.text, c.color, screen, fill_v);
            if (ink && ink->w == spot->w && ink->h == spot->h) {
                inlays.push_back({*spot, [ink](int row, Uint32* out) { ink->put_row(row, out); }});
                continue;
            }
        }
        later.push_back(&c);
    }
    draw_panel_rows(screen, rect, fill_color, border_color, radius, border_width, inlays, under);
    for (const PanelContent* c : later) draw_content(screen, *c);
}

}  // namespace

void draw_panel(SDL_Surface* screen, const Rect& rect, Color fill_color, Color border_color, int radius,
                int border_width, const std::vector<PanelContent>& contents) {
    panel_with(screen, rect, fill_color, border_color, radius, border_width, contents, nullptr);
}

void draw_panel_on(SDL_Surface* screen, Color under, const Rect& rect, Color fill_color, Color border_color, int radius,
                   int border_width, const std::vector<PanelContent>& contents) {
    panel_with(screen, rect, fill_color, border_color, radius, border_width, contents, &under);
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
