// The drawing helpers on software surfaces: rounded shapes, blending, text placement and word wrap.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "pixel_checks.h"
#include "platform_utils.h"
#include "senior_helpers.h"

namespace {

constexpr Color kWhite{255, 255, 255};
constexpr Color kInk{0, 0, 0};

// Coverage 0..1 of a pixel painted kInk over kWhite.
double coverage(const SDL_Surface* s, int x, int y) { return (255 - pixel(s, x, y).r) / 255.0; }

double painted_area(const SDL_Surface* s, const Rect& r) {
    double area = 0;
    for (int y = r.y; y < r.bottom(); ++y)
        for (int x = r.x; x < r.right(); ++x) area += coverage(s, x, y);
    return area;
}

double round_rect_area(int w, int h, int r) { return double(w) * h - (4 - std::numbers::pi) * r * r; }

struct Font {
    TTF_Font* f;
    explicit Font(int size) : f(load_ui_font(size)) {}
    ~Font() { TTF_CloseFont(f); }
    operator TTF_Font*() const { return f; }
};

}  // namespace

// [SECTION] Shapes

struct RoundCase {
    Rect rect;
    int radius;
};

// Each shape covers its rectangle and nothing else, is mirror-symmetric, has the
// area of a rounded rectangle, and fades smoothly (monotonically) at the corners.
TEST(RoundRect, FillCoversExactlyTheRectWithSmoothCorners) {
    const RoundCase cases[] = {{{20, 10, 120, 80}, 14},
                               {{7, 9, 90, 61}, 18},
                               {{30, 20, 101, 57}, 20},
                               {{10, 10, 150, 100}, 24},
                               {{5, 5, 40, 30}, 40} /* radius larger than fits */,
                               {{15, 12, 50, 40}, 0}};
    for (const auto& [rect, radius] : cases) {
        SCOPED_TRACE(::testing::Message() << rect << " radius " << radius);
        Canvas c(200, 140, kWhite);
        fill_round_rect(c, rect, kInk, radius);
        EXPECT_EQ(count_not_outside(c, kWhite, {rect}), 0) << "paint outside the rectangle";
        const int r = std::min(radius, std::min(rect.w, rect.h) / 2);
        EXPECT_NEAR(painted_area(c, rect), round_rect_area(rect.w, rect.h, r), 1.0);
        // The straight edges are solid up to the rectangle's border.
        if (rect.w > 2 * r) {
            EXPECT_EQ(pixel(c, rect.centerx(), rect.y), kInk);
            EXPECT_EQ(pixel(c, rect.centerx(), rect.bottom() - 1), kInk);
        }
        if (rect.h > 2 * r) {
            EXPECT_EQ(pixel(c, rect.x, rect.centery()), kInk);
            EXPECT_EQ(pixel(c, rect.right() - 1, rect.centery()), kInk);
        }
        int partial = 0;
        for (int dy = 0; dy < rect.h; ++dy)
            for (int dx = 0; dx < rect.w; ++dx) {
                const int x = rect.x + dx, y = rect.y + dy, mx = rect.right() - 1 - dx, my = rect.bottom() - 1 - dy;
                ASSERT_EQ(pixel(c, x, y), pixel(c, mx, y)) << "left/right mirror at " << dx << "," << dy;
                ASSERT_EQ(pixel(c, x, y), pixel(c, x, my)) << "top/bottom mirror at " << dx << "," << dy;
                const double v = coverage(c, x, y);
                if (v > 0 && v < 1) ++partial;
                // Inward from the top-left corner coverage never drops.
                if (dx > 0 && dx < rect.w / 2) {
                    ASSERT_GE(v, coverage(c, x - 1, y)) << dx << "," << dy;
                }
                if (dy > 0 && dy < rect.h / 2) {
                    ASSERT_GE(v, coverage(c, x, y - 1)) << dx << "," << dy;
                }
            }
        if (r >= 14) {
            EXPECT_GE(partial, 4 * r) << "corners are not antialiased";
        }
        if (r == 0) {
            EXPECT_EQ(partial, 0);
        }
    }
}

TEST(RoundRect, OutlineLiesInsideTheRect) {
    struct Case {
        Rect rect;
        int radius, width;
    };
    const Case cases[] = {{{20, 10, 120, 80}, 20, 2},
                          {{14, 14, 140, 96}, 18, 3},
                          {{30, 20, 131, 100}, 18, 4},
                          {{10, 10, 150, 100}, 24, 4},
                          {{40, 30, 60, 50}, 14, 2}};
    for (const auto& [rect, radius, width] : cases) {
        SCOPED_TRACE(::testing::Message() << rect << " radius " << radius << " width " << width);
        Canvas c(200, 140, kWhite);
        draw_round_rect_outline(c, rect, kInk, radius, width);
        EXPECT_EQ(count_not_outside(c, kWhite, {rect}), 0) << "paint outside the rectangle";
        const Rect inner = rect.inflate(-2 * width, -2 * width);
        const int inner_radius = radius - width;
        EXPECT_NEAR(painted_area(c, rect),
                    round_rect_area(rect.w, rect.h, radius) - round_rect_area(inner.w, inner.h, inner_radius), 2.0);
        // At the middle of each side: `width` solid pixels, then untouched inside.
        for (int i = 0; i < width; ++i) {
            EXPECT_EQ(pixel(c, rect.x + i, rect.centery()), kInk);
            EXPECT_EQ(pixel(c, rect.right() - 1 - i, rect.centery()), kInk);
            EXPECT_EQ(pixel(c, rect.centerx(), rect.y + i), kInk);
            EXPECT_EQ(pixel(c, rect.centerx(), rect.bottom() - 1 - i), kInk);
        }
        EXPECT_EQ(count_not(c, kWhite, inner.inflate(-2 * inner_radius, 0)), 0) << "inside the outline was touched";
        EXPECT_EQ(count_not(c, kWhite, inner.inflate(0, -2 * inner_radius)), 0) << "inside the outline was touched";
        // Smooth: along the diagonal of the corner the ring rises once and falls once.
        int rises = 0, falls = 0;
        for (int d = 1; d < radius; ++d) {
            const double prev = coverage(c, rect.x + d - 1, rect.y + d - 1), v = coverage(c, rect.x + d, rect.y + d);
            rises += v > prev && (falls == 0);
            falls += v < prev;
            EXPECT_FALSE(v > prev && falls > 0) << "ring coverage rises again at " << d;
        }
        EXPECT_GT(rises, 0);
        EXPECT_GT(falls, 0);
    }
}

// Shapes cut by the surface's edge or clip rectangle are the same shapes, cut.
TEST(RoundRect, ClipsToTheSurface) {
    const Rect off_edge[] = {{-30, -12, 90, 60}, {70, 50, 90, 60}, {-5, 20, 120, 30}};
    for (const Rect& r : off_edge) {
        SCOPED_TRACE(::testing::Message() << r);
        for (int which = 0; which < 2; ++which) {
            Canvas small(100, 80, kWhite), big(300, 280, kWhite);
            const Rect moved{r.x + 100, r.y + 100, r.w, r.h};
            if (which == 0) {
                fill_round_rect(small, r, kInk, 20);
                fill_round_rect(big, moved, kInk, 20);
            } else {
                draw_round_rect_outline(small, r, kInk, 20, 4);
                draw_round_rect_outline(big, moved, kInk, 20, 4);
            }
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 100; ++x)
                    ASSERT_EQ(pixel(small, x, y), pixel(big, x + 100, y + 100)) << x << "," << y;
        }
    }
    Canvas c(120, 100, kWhite);
    const SDL_Rect clip{30, 25, 40, 30};
    SDL_SetClipRect(c, &clip);
    fill_round_rect(c, {10, 10, 100, 80}, kInk, 18);
    draw_round_rect_outline(c, {0, 0, 120, 100}, kInk, 18, 4);
    blend_fill(c, {0, 0, 120, 100}, kInk, 100);
    EXPECT_EQ(count_not_outside(c, kWhite, {{30, 25, 40, 30}}), 0);
    EXPECT_EQ(pixel(c, 50, 40), kInk);
}

TEST(RoundRect, OtherPixelFormats) {
    const Uint32 formats[] = {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGB24,
                              SDL_PIXELFORMAT_RGB565};
    const Color fill{73, 171, 112};
    for (Uint32 format : formats) {
        SCOPED_TRACE(SDL_GetPixelFormatName(format));
        Canvas c(100, 80, kWhite, format), reference(100, 80, kWhite);
        fill_round_rect(c, {10, 10, 80, 60}, fill, 20);
        fill_round_rect(reference, {10, 10, 80, 60}, fill, 20);
        const int tolerance = format == SDL_PIXELFORMAT_RGB565 ? 8 : 1;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x)
                ASSERT_LE(channel_distance(pixel(c, x, y), pixel(reference, x, y)), tolerance) << x << "," << y;
    }
}

// [SECTION] Blending

TEST(BlendFill, MixesEachPixelWithItsOwnColour) {
    const Color stripes[] = {{247, 250, 245}, {51, 57, 70}, {215, 95, 95}};
    const Color over{255, 255, 255};
    for (int alpha : {0, 1, 127, 222, 255})
        for (bool across : {false, true}) {
            SCOPED_TRACE(::testing::Message() << alpha << (across ? " rows" : " columns"));
            Canvas c(60, 40);
            // Runs of different lengths, so that a pixel differs from its neighbour now and then;
            // as whole rows of one colour too, one colour to a row but not the same in every row.
            for (int k = 0; k < (across ? 40 : 60); ++k) {
                const Color s = stripes[(k / 3 + k / 7) % 3];
                SDL_Rect line = across ? SDL_Rect{0, k, 60, 1} : SDL_Rect{k, 0, 1, 40};
                SDL_FillRect(c, &line, SDL_MapRGB(c.s->format, s.r, s.g, s.b));
            }
            Canvas before(60, 40);
            SDL_BlitSurface(c, nullptr, before, nullptr);
            const Rect region{-10, 5, 50, 20};
            blend_fill(c, region, over, alpha);
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 60; ++x) {
                    const Color d = pixel(before, x, y), got = pixel(c, x, y);
                    if (!region.contains(x, y)) {
                        ASSERT_EQ(got, d) << x << "," << y;
                        continue;
                    }
                    const auto expect = [&](int src, int dst) { return (src * alpha + dst * (255 - alpha)) / 255.0; };
                    ASSERT_NEAR(got.r, expect(over.r, d.r), 0.5) << x << "," << y;
                    ASSERT_NEAR(got.g, expect(over.g, d.g), 0.5) << x << "," << y;
                    ASSERT_NEAR(got.b, expect(over.b, d.b), 0.5) << x << "," << y;
                }
        }
}

// A veil over a plain colour is one colour: what blending leaves of that colour, in
// every pixel format, and only inside its rectangle.
TEST(BlendFill, OverAPlainColourIsThatColourBlended) {
    const Rect region{-10, 5, 50, 20};
    for (Uint32 format : {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB565})
        for (int alpha : {0, 1, 127, 222, 255}) {
            SCOPED_TRACE(::testing::Message() << SDL_GetPixelFormatName(format) << " alpha " << alpha);
            Canvas got(60, 40, COLORS.BACKGROUND, format), expected(60, 40, COLORS.BACKGROUND, format);
            const Color veil = blend_fill_over(got, region, COLORS.WHITE, alpha, COLORS.BACKGROUND);
            blend_fill(expected, region, COLORS.WHITE, alpha);
            EXPECT_EQ(count_diff(got, expected, {0, 0, 60, 40}), 0);
            const Canvas plain(1, 1, veil, format);
            EXPECT_EQ(pixel(got, 0, 10), pixel(plain, 0, 0)) << "the colour returned is the one filled in";
        }
}

// [SECTION] Text

struct TextDrawing : ::testing::Test {
    Font font{34};
};

TEST_F(TextDrawing, SizesMatchWhatIsRendered) {
    for (const std::string text : {"가", "점수 0", "Torivel", "이 그림의 이름은 무엇일까요?", " "}) {
        SCOPED_TRACE(text);
        Canvas c(800, 100);
        const Rect drawn = draw_text(c, font, text, COLORS.BLACK, 10, 20);
        const TextSize size = text_size(font, text);
        EXPECT_EQ(drawn, (Rect{10, 20, size.w, size.h}));
        EXPECT_EQ(text_width(font, text), size.w);
    }
    EXPECT_EQ(text_size(font, "").w, 0);
    EXPECT_EQ(text_size(font, "").h, TTF_FontHeight(font));
    EXPECT_EQ(font_line_size(font), TTF_FontLineSkip(font));
    Canvas c(100, 100);
    draw_text(c, font, "", COLORS.BLACK, 10, 10);
    EXPECT_EQ(count_not(c, COLORS.BACKGROUND, {0, 0, 100, 100}), 0);
}

// A font opened after another was closed may get the same address; what is cached
// for the old font must not come back for the new one.
TEST_F(TextDrawing, ReopenedFontsDoNotSeeEachOthersRenderings) {
    for (int size : {20, 60, 30}) {
        Font f(size);
        Canvas c(400, 200);
        const Rect drawn = draw_text(c, f, "가나다", COLORS.BLACK, 0, 0);
        EXPECT_EQ(drawn.h, TTF_FontHeight(f)) << size;
        EXPECT_EQ(text_width(f, "가나다"), drawn.w) << size;
    }
}

// Text drawn without a known backdrop blends over whatever is there, a single odd pixel included.
TEST_F(TextDrawing, TextOverAlmostPlainBackdropBlendsOverWhatIsThere) {
    const std::string text = "가나다라";
    const TextSize size = text_size(font, text);
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{51, 57, 70, 255});
    ASSERT_NE(rendered, nullptr);
    const Point spots[] = {{0, 0}, {size.w - 1, size.h - 1}, {size.w / 2 + 1, 1}, {1, size.h / 2}, {size.w - 2, 3}};
    for (const Point& odd : spots) {
        SCOPED_TRACE(::testing::Message() << odd.x << "," << odd.y);
        Canvas got(400, 120), expected(400, 120);
        for (SDL_Surface* s : {got.s, expected.s}) {
            SDL_Rect dot{30 + odd.x, 20 + odd.y, 1, 1};
            SDL_FillRect(s, &dot, SDL_MapRGB(s->format, 200, 30, 30));
        }
        draw_text(got, font, text, COLORS.BLACK, 30, 20);
        SDL_Rect to{30, 20, rendered->w, rendered->h};
        SDL_BlitSurface(rendered, nullptr, expected, &to);
        EXPECT_EQ(count_diff(got, expected, {0, 0, 400, 120}), 0);
    }
    // And over the plain backdrop, exactly SDL's blit.
    Canvas got(400, 120), expected(400, 120);
    draw_text(got, font, text, COLORS.BLACK, 30, 20);
    draw_text(got, font, text, COLORS.BLACK, 30, 20);  // the second time from the composite
    SDL_Rect to{30, 20, rendered->w, rendered->h};
    SDL_BlitSurface(rendered, nullptr, expected, &to);
    SDL_BlitSurface(rendered, nullptr, expected, &to);
    EXPECT_EQ(count_diff(got, expected, {0, 0, 400, 120}), 0);
    SDL_FreeSurface(rendered);
}

// A text over the plain colour it is told of is written without reading the screen, and
// comes out as SDL's blit over that colour: in each pixel format, cut by the surface's
// edges or not, drawn again from what was kept, and over another colour after that.
TEST_F(TextDrawing, TextOnAKnownBackdropIsTheBlitOverIt) {
    const std::string text = "가나다 Torivel";
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{51, 57, 70, 255});
    ASSERT_NE(rendered, nullptr);
    const Color veil{253, 253, 253};
    const Point spots[] = {{30, 20}, {-25, -9}, {380 - rendered->w / 2, 120 - rendered->h / 2}};
    for (Uint32 format : {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB24})
        for (const Point& at : spots)
            for (Color backdrop : {COLORS.BACKGROUND, COLORS.WHITE, veil, COLORS.BACKGROUND}) {
                SCOPED_TRACE(::testing::Message() << SDL_GetPixelFormatName(format) << " at " << at.x << "," << at.y
                                                  << " over " << backdrop);
                Canvas got(400, 140, backdrop, format), expected(400, 140, backdrop, format);
                const Rect drawn = draw_text_on(got, backdrop, font, text, COLORS.BLACK, at.x, at.y);
                SDL_Rect to{at.x, at.y, rendered->w, rendered->h};
                SDL_BlitSurface(rendered, nullptr, expected, &to);
                EXPECT_EQ(drawn, (Rect{at.x, at.y, rendered->w, rendered->h}));
                EXPECT_EQ(count_diff(got, expected, {0, 0, 400, 140}), 0);
            }
    SDL_FreeSurface(rendered);
}

TEST_F(TextDrawing, ButtonIsAPanelWithTheLabelCentred) {
    const Rect rect{40, 30, 300, 110};
    for (const std::string label : {"고양이", "아주 길고 긴 이름표는 단추 밖으로 나가도 잘리지 않습니다", ""}) {
        SCOPED_TRACE(label);
        Canvas got(900, 200), expected(900, 200);
        draw_button(got, rect, label, font, COLORS.WHITE, COLORS.PANEL_BORDER, COLORS.BLACK);
        draw_panel(expected, rect, COLORS.WHITE, COLORS.PANEL_BORDER, 18, 3);
        if (!label.empty()) {
            const TextSize s = text_size(font, label);
            draw_text(expected, font, label, COLORS.BLACK, rect.centerx() - s.w / 2, rect.centery() - s.h / 2);
        }
        EXPECT_EQ(count_diff(got, expected, {0, 0, 900, 200}), 0);
    }
    // The long label runs past the button's sides, unclipped.
    Canvas c(900, 200);
    draw_button(c, rect, "아주 길고 긴 이름표는 단추 밖으로 나가도 잘리지 않습니다", font, COLORS.WHITE,
                COLORS.PANEL_BORDER, COLORS.BLACK);
    EXPECT_GT(count_not_outside(c, COLORS.BACKGROUND, {rect}), 0);
}

// Stripes of three colours, so that blending shows what it blended over.
void paint_stripes(SDL_Surface* s) {
    const Color colours[] = {COLORS.BACKGROUND, {60, 60, 200}, {230, 120, 40}};
    for (int x = 0; x < s->w; ++x) {
        const Color c = colours[(x / 5 + x / 11) % 3];
        SDL_Rect col{x, (x * 7) % 13, 1, s->h};
        SDL_FillRect(s, &col, SDL_MapRGB(s->format, c.r, c.g, c.b));
    }
}

// A panel drawn in one pass leaves exactly what its fill and then its outline would,
// over any background, at any size, cut by the surface's edge or not.
TEST(Panel, OnePassEqualsFillThenOutline) {
    struct Case {
        Rect rect;
        int radius, width;
    };
    const Case cases[] = {{{10, 10, 200, 90}, 20, 2},  {{7, 9, 131, 77}, 18, 3},   {{-20, -8, 120, 60}, 24, 2},
                          {{150, 60, 120, 80}, 16, 2}, {{20, 20, 60, 40}, 40, 4},  {{30, 15, 50, 30}, 6, 20},
                          {{25, 25, 90, 50}, 18, 0},   {{25, 25, 90, 50}, 0, 3},   {{40, 30, 11, 9}, 14, 4},
                          {{12, 14, 160, 70}, 4, 10},  {{40, 20, 120, 70}, 18, 2}, {{40, 20, 120, 70}, 18, 4}};
    // Twice over, in other colours: nothing worked out for one panel may leak into the next.
    const std::pair<Color, Color> colours[] = {
        {COLORS.WHITE, COLORS.PANEL_BORDER}, {COLORS.SOFT_BLUE, COLORS.PANEL_BORDER}, {COLORS.SOFT_BLUE, COLORS.ERROR}};
    const Uint32 formats[] = {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB24};
    for (Uint32 format : formats)
        for (const auto& [rect, radius, width] : cases)
            for (bool stripes : {true, false})
                for (const auto& [fill, border] : colours) {
                    SCOPED_TRACE(::testing::Message()
                                 << SDL_GetPixelFormatName(format) << " " << rect << " radius " << radius << " width "
                                 << width << (stripes ? " on stripes" : ""));
                    Canvas got(220, 120, COLORS.BACKGROUND, format), expected(220, 120, COLORS.BACKGROUND, format);
                    if (stripes) {
                        paint_stripes(got);
                        paint_stripes(expected);
                    }
                    draw_panel(got, rect, fill, border, radius, width);
                    fill_round_rect(expected, rect, fill, radius);
                    draw_round_rect_outline(expected, rect, border, radius, width);
                    EXPECT_EQ(count_diff(got, expected, {0, 0, 220, 120}), 0);
                }
}

// A panel told what plain colour lies under it comes out as drawn over that colour, with
// its contents, at any size and cut by the surface's edge or not.
TEST_F(TextDrawing, PanelOnAKnownBackdropIsThePanelOverIt) {
    struct Case {
        Rect rect;
        int radius, width;
    };
    const Case cases[] = {{{10, 10, 200, 90}, 20, 2}, {{-20, -8, 120, 60}, 24, 2}, {{150, 60, 120, 80}, 16, 2},
                          {{20, 20, 60, 40}, 40, 4},  {{25, 25, 90, 50}, 18, 0},   {{40, 30, 11, 9}, 14, 4}};
    for (Uint32 format : {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_RGB24})
        for (const auto& [rect, radius, width] : cases)
            for (Color under : {COLORS.BACKGROUND, COLORS.SOFT_BLUE}) {
                SCOPED_TRACE(::testing::Message() << SDL_GetPixelFormatName(format) << " " << rect << " radius "
                                                  << radius << " width " << width << " over " << under);
                const std::vector<PanelContent> label{{font, "가", COLORS.BLACK, nullptr, rect.x + 30, rect.y + 20}};
                Canvas got(220, 120, under, format), expected(220, 120, under, format);
                draw_panel_on(got, under, rect, COLORS.WHITE, COLORS.PANEL_BORDER, radius, width, label);
                draw_panel(expected, rect, COLORS.WHITE, COLORS.PANEL_BORDER, radius, width, label);
                EXPECT_EQ(count_diff(got, expected, {0, 0, 220, 120}), 0);
            }
}

// Contents given with a panel or a veil come out as if drawn one by one afterwards,
// whether they lie on the plain fill, on the border, off the surface or on each other.
TEST_F(TextDrawing, ContentsLandAsIfDrawnOneByOne) {
    // A panel's picture lives as long as the process, as the picture cache's do.
    static SDL_Surface* const picture = SDL_CreateRGBSurfaceWithFormat(0, 40, 30, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            static_cast<Uint32*>(picture->pixels)[y * (picture->pitch / 4) + x] =
                Uint32((x * 6) & 0xff) << 24 | Uint32(200) << 16 | Uint32(y * 8) << 8 | 90;
    SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_BLEND);
    const Rect panel{20, 20, 560, 160};
    using Contents = std::vector<PanelContent>;
    const PanelContent on_fill{font, "가운데 글", COLORS.HEADER, nullptr, 200, 60};
    const PanelContent pic{nullptr, "", {}, picture, 60, 90};
    const struct {
        const char* what;
        Contents contents;
    } cases[] = {
        {"on the fill", {on_fill, pic}},
        {"over the border", {{font, "가장자리", COLORS.BLACK, nullptr, 10, 30}, on_fill}},
        {"on each other", {on_fill, {font, "겹친 글", COLORS.ERROR, nullptr, 230, 70}, pic}},
        {"off the surface", {{font, "밖으로 나간 글", COLORS.BLACK, nullptr, 520, 100}}},
        {"in a round corner", {{nullptr, "", {}, picture, 22, 22}}},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int veil = 0; veil < 2; ++veil) {
            Canvas got(600, 200), expected(600, 200);
            if (veil) {
                // Part of the veil over stripes, part over the plain background.
                SDL_Rect half{0, 0, 600, 40};
                SDL_FillRect(got, &half, SDL_MapRGB(got.s->format, 60, 60, 200));
                SDL_FillRect(expected, &half, SDL_MapRGB(expected.s->format, 60, 60, 200));
                blend_fill(got, {0, 0, 600, 200}, COLORS.WHITE, 222, c.contents);
                blend_fill(expected, {0, 0, 600, 200}, COLORS.WHITE, 222);
            } else {
                draw_panel(got, panel, COLORS.WHITE, COLORS.PANEL_BORDER, 18, 3, c.contents);
                draw_panel(expected, panel, COLORS.WHITE, COLORS.PANEL_BORDER, 18, 3);
            }
            for (const PanelContent& item : c.contents) {
                if (item.picture) {
                    SDL_Rect to{item.x, item.y, item.picture->w, item.picture->h};
                    SDL_BlitSurface(item.picture, nullptr, expected, &to);
                } else {
                    draw_text(expected, item.font, item.text, item.color, item.x, item.y);
                }
            }
            EXPECT_EQ(count_diff(got, expected, {0, 0, 600, 200}), 0) << (veil ? "veil" : "panel");
        }
    }
}

TEST_F(TextDrawing, PanelIsFillThenInsideBorder) {
    const Rect rect{10, 10, 200, 90};
    Canvas got(240, 120), expected(240, 120);
    draw_panel(got, rect, COLORS.WHITE, COLORS.HEADER);
    fill_round_rect(expected, rect, COLORS.WHITE, 20);
    draw_round_rect_outline(expected, rect, COLORS.HEADER, 20, 2);
    EXPECT_EQ(count_diff(got, expected, {0, 0, 240, 120}), 0);
    EXPECT_EQ(count_not_outside(got, COLORS.BACKGROUND, {rect}), 0);
}

// [SECTION] Word wrap

TEST_F(TextDrawing, WrapTextEdges) {
    const int pair = text_width(font, "가나 다라");
    const int short_word = text_width(font, "짧은");
    struct Case {
        const char* what;
        std::string text;
        int width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"empty", "", 100, {""}},
        {"only white space", " \t\n\u3000\u00a0 ", 100, {""}},
        {"exact fit stays on one line", "가나 다라", pair, {"가나 다라"}},
        {"one pixel less breaks", "가나 다라", pair - 1, {"가나", "다라"}},
        {"a wide word stands alone", "짧은 아주아주아주긴낱말 끝", short_word, {"짧은", "아주아주아주긴낱말", "끝"}},
        {"a wide first word", "아주아주아주긴낱말 짧은", short_word, {"아주아주아주긴낱말", "짧은"}},
        {"line breaks and runs of space fold", "가나\n\n다라\t 마\r\n바", 2000, {"가나 다라 마 바"}},
        {"other white space splits", "가\u3000나\u00a0다\u2003라\u2028마\u0085바", 2000, {"가 나 다 라 마 바"}},
        {"leading and trailing space drop", "  가나 다라  \n", pair, {"가나 다라"}},
        {"non-breaking-looking characters stay", "가\u200b나", 2000, {"가\u200b나"}},
    };
    for (const Case& c : cases) EXPECT_EQ(wrap_text(c.text, font, c.width), c.lines) << c.what;
}

TEST_F(TextDrawing, WrappedTextIsCentredAsABlock) {
    const std::string text = "그림을 보고 알맞은 이름을 골라 보세요. 천천히 보셔도 됩니다.";
    const int lh = font_line_size(font) + 8;
    struct Case {
        Rect rect;
        const char* align;
    };
    const Case cases[] = {{{50, 40, 400, 300}, "center"}, {{50, 40, 400, 300}, "left"}, {{60, 50, 300, 30}, "center"}};
    for (const auto& [rect, align] : cases) {
        SCOPED_TRACE(::testing::Message() << rect << " " << align);
        const auto lines = wrap_text(text, font, rect.w);
        ASSERT_GE(lines.size(), 2u);
        Canvas got(600, 500), expected(600, 500);
        draw_wrapped_text(got, text, font, COLORS.BLACK, rect, 8, align);
        const int total = int(lines.size()) * lh - 8;
        int y = rect.y + std::max(0, (rect.h - total) / 2);
        for (const auto& line : lines) {
            const int w = text_size(font, line).w;
            draw_text(expected, font, line, COLORS.BLACK,
                      std::string(align) == "left" ? rect.x : rect.centerx() - w / 2, y);
            y += lh;
        }
        EXPECT_EQ(count_diff(got, expected, {0, 0, 600, 500}), 0);
    }
    // Too little room: the block starts at the top and runs on below, unclipped.
    Canvas c(600, 500);
    draw_wrapped_text(c, text, font, COLORS.BLACK, {60, 50, 300, 30});
    const auto ink = ink_bounds(c, COLORS.BACKGROUND, {0, 0, 600, 500});
    ASSERT_TRUE(ink);
    EXPECT_GE(ink->y, 50);
    EXPECT_GT(ink->bottom(), 50 + lh);
}
