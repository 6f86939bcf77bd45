// The browser build's stand-in for SDL_ttf. In the browser the page draws every
// text (menu, top bar, dialogs, toast, option labels) and the canvas none, so the
// bundle carries no font renderer and no font: this header declares the part of
// SDL_ttf the game calls, and fontless.cpp answers every call as a font that
// cannot be opened. The game already treats that case quietly (no text is drawn,
// sizes are 0). A new use of SDL_ttf fails to compile here rather than draw
// nothing unnoticed.
#pragma once

#include <SDL.h>

struct TorivelNoFont;
typedef struct TorivelNoFont TTF_Font;

#ifdef __cplusplus
extern "C" {
#endif

int TTF_Init(void);
int TTF_WasInit(void);
TTF_Font* TTF_OpenFont(const char* file, int ptsize);
TTF_Font* TTF_OpenFontIndex(const char* file, int ptsize, long index);
TTF_Font* TTF_OpenFontRW(SDL_RWops* src, int freesrc, int ptsize);
void TTF_CloseFont(TTF_Font* font);

int TTF_FontHeight(const TTF_Font* font);
int TTF_FontAscent(const TTF_Font* font);
int TTF_FontDescent(const TTF_Font* font);
int TTF_FontLineSkip(const TTF_Font* font);
int TTF_GetFontStyle(const TTF_Font* font);
int TTF_GetFontOutline(const TTF_Font* font);
int TTF_GetFontHinting(const TTF_Font* font);
int TTF_GetFontKerning(const TTF_Font* font);

int TTF_GlyphIsProvided32(TTF_Font* font, Uint32 ch);
int TTF_SizeUTF8(TTF_Font* font, const char* text, int* w, int* h);
SDL_Surface* TTF_RenderUTF8_Blended(TTF_Font* font, const char* text, SDL_Color fg);

#ifdef __cplusplus
}
#endif
