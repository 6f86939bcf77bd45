// The browser build's text layer: no font opens, nothing is measured or drawn
// (see SDL_ttf.h beside this file). The built-in font stays out of the bundle too.
#include "SDL_ttf.h"

#include <cstddef>

#include "default_font.h"

// No built-in font: open_default_font finds nothing to open.
extern const unsigned char DEFAULT_FONT_DATA[] = {0};
extern const std::size_t DEFAULT_FONT_SIZE = 0;

namespace {
bool initialised = false;

TTF_Font* no_font() {
    SDL_SetError("the browser build opens no fonts");
    return nullptr;
}
}  // namespace

extern "C" {

int TTF_Init(void) {
    initialised = true;
    return 0;
}

int TTF_WasInit(void) { return initialised ? 1 : 0; }

TTF_Font* TTF_OpenFont(const char*, int) { return no_font(); }

TTF_Font* TTF_OpenFontIndex(const char*, int, long) { return no_font(); }

TTF_Font* TTF_OpenFontRW(SDL_RWops* src, int freesrc, int) {
    if (src && freesrc) SDL_RWclose(src);
    return no_font();
}

void TTF_CloseFont(TTF_Font*) {}

int TTF_FontHeight(const TTF_Font*) { return 0; }
int TTF_FontAscent(const TTF_Font*) { return 0; }
int TTF_FontDescent(const TTF_Font*) { return 0; }
int TTF_FontLineSkip(const TTF_Font*) { return 0; }
int TTF_GetFontStyle(const TTF_Font*) { return 0; }
int TTF_GetFontOutline(const TTF_Font*) { return 0; }
int TTF_GetFontHinting(const TTF_Font*) { return 0; }
int TTF_GetFontKerning(const TTF_Font*) { return 0; }

int TTF_GlyphIsProvided32(TTF_Font*, Uint32) { return 0; }

int TTF_SizeUTF8(TTF_Font*, const char*, int* w, int* h) {
    if (w) *w = 0;
    if (h) *h = 0;
    SDL_SetError("the browser build measures no text");
    return -1;
}

SDL_Surface* TTF_RenderUTF8_Blended(TTF_Font*, const char*, SDL_Color) {
    SDL_SetError("the browser build draws no text");
    return nullptr;
}
}
