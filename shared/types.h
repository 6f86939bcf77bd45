// Plain value types shared by every module: integer rectangles and RGB colours.
#pragma once

#include <cstdint>

struct Color {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

// Integer layout rectangle. Every halving rounds toward zero, as layout only
// ever deals with non-negative values.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;

    int right() const { return x + w; }
    int bottom() const { return y + h; }
    int centerx() const { return x + w / 2; }
    int centery() const { return y + h / 2; }

    Rect inflate(int dx, int dy) const { return {x - dx / 2, y - dy / 2, w + dx, h + dy}; }
    bool contains(int px, int py) const { return x <= px && px < x + w && y <= py && py < y + h; }

    static Rect from_center(int cx, int cy, int w, int h) { return {cx - w / 2, cy - h / 2, w, h}; }
    static Rect from_midtop(int cx, int top, int w, int h) { return {cx - w / 2, top, w, h}; }
    static Rect from_topright(int right, int top, int w, int h) { return {right - w, top, w, h}; }
    static Rect from_topleft(int left, int top, int w, int h) { return {left, top, w, h}; }

    friend bool operator==(const Rect&, const Rect&) = default;
};
