// Arrow-key focus movement: nearest along the key's direction first, then best aligned.
#include "keyboard_nav.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "senior_helpers.h"

namespace {

struct Center {
    int x, y;
};

Center rect_center(const Rect& r) { return {r.centerx(), r.centery()}; }

bool direction_matches(int dx, int dy, NavKey key) {
    switch (key) {
        case NavKey::left: return dx < 0;
        case NavKey::right: return dx > 0;
        case NavKey::up: return dy < 0;
        case NavKey::down: return dy > 0;
    }
    return false;
}

int primary_delta(int dx, int dy, NavKey key) {
    switch (key) {
        case NavKey::left: return -dx;
        case NavKey::right: return dx;
        case NavKey::up: return -dy;
        case NavKey::down: return dy;
    }
    return 0;
}

int secondary_delta(int dx, int dy, NavKey key) {
    return (key == NavKey::left || key == NavKey::right) ? std::abs(dy) : std::abs(dx);
}

bool horizontal(NavKey key) { return key == NavKey::left || key == NavKey::right; }

}  // namespace

int move_rect_focus(const std::vector<Rect>& rects, std::optional<int> current_index, NavKey key) {
    if (rects.empty()) return 0;
    const int count = static_cast<int>(rects.size());
    int current = current_index.value_or(0);
    if (current < 0 || current >= count) current = 0;
    const Center c = rect_center(rects[current]);

    using Score = std::tuple<int, int, double, int>;
    std::optional<Score> best;
    for (int i = 0; i < count; ++i) {
        if (i == current) continue;
        const Center o = rect_center(rects[i]);
        const int dx = o.x - c.x, dy = o.y - c.y;
        if (!direction_matches(dx, dy, key)) continue;
        const Score score{primary_delta(dx, dy, key), secondary_delta(dx, dy, key),
                          std::sqrt(double(dx) * dx + double(dy) * dy), i};
        if (!best || score < *best) best = score;
    }
    if (best) return std::get<3>(*best);

    // Nothing lies that way: stay on the extreme line, nearest on the other axis.
    auto axis = [&](const Center& p) { return horizontal(key) ? p.x : p.y; };
    auto cross = [&](const Center& p) { return horizontal(key) ? p.y : p.x; };
    const bool least = key == NavKey::left || key == NavKey::up;
    int extreme = axis(rect_center(rects[0]));
    for (const Rect& r : rects) {
        const int v = axis(rect_center(r));
        extreme = least ? std::min(extreme, v) : std::max(extreme, v);
    }
    int chosen = -1, chosen_offset = 0;
    for (int i = 0; i < count; ++i) {
        const Center o = rect_center(rects[i]);
        if (axis(o) != extreme) continue;
        const int offset = std::abs(cross(o) - cross(c));
        if (chosen < 0 || offset < chosen_offset) {
            chosen = i;
            chosen_offset = offset;
        }
    }
    return chosen;
}

Rect focus_ring_rect(const Rect& rect, int padding) {
    return {rect.x - padding, rect.y - padding, rect.w + 2 * padding, rect.h + 2 * padding};
}

int focus_ring_radius(const Rect& rect, int padding, int radius) {
    const Rect f = focus_ring_rect(rect, padding);
    return std::max(8, std::min({radius, f.w / 2, f.h / 2}));
}

void draw_rect_focus(SDL_Surface* screen, const Rect& rect, Color color, int padding, int width, int radius) {
    draw_round_rect_outline(screen, focus_ring_rect(rect, padding), color, focus_ring_radius(rect, padding, radius),
                            width);
}
