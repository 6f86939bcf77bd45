// Drawing helpers for large, calm screens: rounded panels, buttons and wrapped text.
// The module's face; the rounded shapes are drawn in round_shapes.cpp, the texts come
// from text_cache.cpp, and the widgets are in senior_helpers.cpp.
#pragma once

#include <SDL_ttf.h>

#include <string>
#include <string_view>
#include <vector>

#include "types.h"

struct SDL_Surface;

// [SECTION] Shapes. Rounded rectangles cover exactly `rect`; an outline lies inside it.
void fill_round_rect(SDL_Surface* screen, const Rect& rect, Color color, int radius);
void draw_round_rect_outline(SDL_Surface* screen, const Rect& rect, Color color, int radius, int width);
// Fills the whole of `rect` with `color` at `alpha` (0..255) blended over what is drawn.
void blend_fill(SDL_Surface* screen, const Rect& rect, Color color, int alpha);
// The same over a part of `screen` that is all plain `under`: one colour, filled without
// reading anything back. Returns that colour.
Color blend_fill_over(SDL_Surface* screen, const Rect& rect, Color color, int alpha, Color under);

// Something drawn on a panel or a veil once it is there: a text, or a picture that lives as
// long as the process (the picture cache's), placed by its top-left corner.
struct PanelContent {
    TTF_Font* font = nullptr;
    std::string text;
    Color color;
    SDL_Surface* picture = nullptr;
    int x = 0, y = 0;
};
// blend_fill, then each of `contents` drawn in order.
void blend_fill(SDL_Surface* screen, const Rect& rect, Color color, int alpha,
                const std::vector<PanelContent>& contents);

// [SECTION] Text services of a loaded font.
int text_width(TTF_Font* font, const std::string& text);
int font_line_size(TTF_Font* font);
// Size (width, height) of `text` rendered in `font`; an empty text is 0 wide and as tall as the font.
struct TextSize {
    int w = 0, h = 0;
};
TextSize text_size(TTF_Font* font, const std::string& text);
// Renders `text` antialiased in `color` with its top-left corner at (x, y); returns the placed rectangle.
Rect draw_text(SDL_Surface* screen, TTF_Font* font, const std::string& text, Color color, int x, int y);
// The same where the text's box lies on plain `backdrop` (or on texts whose ink it does not
// touch): the same pixels, written without reading the screen.
Rect draw_text_on(SDL_Surface* screen, Color backdrop, TTF_Font* font, const std::string& text, Color color, int x,
                  int y);

// [SECTION] Widgets.
void draw_panel(SDL_Surface* screen, const Rect& rect, Color fill_color, Color border_color, int radius = 20,
                int border_width = 2);
// draw_panel, then each of `contents` drawn in order: the same pixels as drawing them one by
// one; the texts that lie wholly on the plain fill are written without reading it back.
void draw_panel(SDL_Surface* screen, const Rect& rect, Color fill_color, Color border_color, int radius,
                int border_width, const std::vector<PanelContent>& contents);
// draw_panel over a part of `screen` known to be all plain `under`: the same pixels, and
// nothing under the panel is read.
void draw_panel_on(SDL_Surface* screen, Color under, const Rect& rect, Color fill_color, Color border_color, int radius,
                   int border_width, const std::vector<PanelContent>& contents = {});
void draw_button(SDL_Surface* screen, const Rect& rect, const std::string& label, TTF_Font* font, Color fill_color,
                 Color border_color, Color text_color);
// Greedy word wrap at white space; never returns an empty list.
std::vector<std::string> wrap_text(const std::string& text, TTF_Font* font, int max_width);
void draw_wrapped_text(SDL_Surface* screen, const std::string& text, TTF_Font* font, Color color, const Rect& rect,
                       int line_gap = 8, std::string_view align = "center");
