// Arrow-key focus movement over rectangles: the 2 x 2 option grid and the special cases.
#include <gtest/gtest.h>

#include "keyboard_nav.h"

namespace {
std::vector<Rect> grid() {
    return {{160, 436, 548, 126}, {732, 436, 548, 126}, {160, 586, 548, 126}, {732, 586, 548, 126}};
}
Rect centered(int cx, int cy) { return Rect::from_center(cx, cy, 10, 10); }
}  // namespace

TEST(MoveRectFocus, OptionGridTable) {
    // from -> {left, right, up, down}
    const int table[4][4] = {{0, 1, 0, 2}, {0, 1, 1, 3}, {2, 3, 0, 2}, {2, 3, 1, 3}};
    const NavKey keys[4] = {NavKey::left, NavKey::right, NavKey::up, NavKey::down};
    for (int from = 0; from < 4; ++from)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(move_rect_focus(grid(), from, keys[k]), table[from][k]) << from << "," << k;
}

TEST(MoveRectFocus, SpecialCases) {
    for (NavKey key : {NavKey::left, NavKey::right, NavKey::up, NavKey::down})
        EXPECT_EQ(move_rect_focus({}, 3, key), 0);
    for (std::optional<int> bad : {std::optional<int>(-1), std::optional<int>(4), std::optional<int>()})
        EXPECT_EQ(move_rect_focus(grid(), bad, NavKey::right), 1);

    // Distance along the direction beats alignment.
    EXPECT_EQ(move_rect_focus({centered(0, 0), centered(100, 80), centered(300, 0)}, 0, NavKey::right), 1);
    // Mirror tie: the lower index wins.
    EXPECT_EQ(move_rect_focus({centered(0, 0), centered(100, 50), centered(100, -50)}, 0, NavKey::right), 1);
    EXPECT_EQ(move_rect_focus({centered(0, 0), centered(100, -50), centered(100, 50)}, 0, NavKey::right), 1);
    // Equal centres and nothing to the left: the lowest such index.
    EXPECT_EQ(move_rect_focus({centered(50, 50), centered(50, 50)}, 1, NavKey::left), 0);
    EXPECT_EQ(move_rect_focus({centered(50, 50), centered(50, 50)}, 0, NavKey::left), 0);
}

TEST(FocusRing, GeometryAroundButtons) {
    EXPECT_EQ(focus_ring_rect({160, 436, 548, 126}), (Rect{154, 430, 560, 138}));
    EXPECT_EQ(focus_ring_radius({160, 436, 548, 126}), 18);
    EXPECT_EQ(focus_ring_rect({0, 0, 20, 10}), (Rect{-6, -6, 32, 22}));
    EXPECT_EQ(focus_ring_radius({0, 0, 20, 10}), 11);
    EXPECT_EQ(focus_ring_radius({0, 0, 2, 2}, 1), 8);
}
