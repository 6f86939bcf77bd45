// The built-in Korean font (a subset of the shipped one), compiled into the program
// so that Hangul shows even when no font file and no system font can be opened.
#pragma once

#include <cstddef>

extern const unsigned char DEFAULT_FONT_DATA[];
extern const std::size_t DEFAULT_FONT_SIZE;
