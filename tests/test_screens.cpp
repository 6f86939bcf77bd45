// The screens at both logical sizes: where each part sits, what it changes and what it leaves alone.
#include <gtest/gtest.h>

#include <memory>

#include "harness.h"
#include "keyboard_nav.h"
#include "pixel_checks.h"
#include "platform_utils.h"
#include "platforms/web/web_capabilities.h"
#include "senior_helpers.h"
#include "ui.h"

namespace {

const ScreenSize kSizes[] = {{1440, 900}, {1100, 740}};

std::string size_name(const ::testing::TestParamInfo<ScreenSize>& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

// Draws `text` centred on (cx, cy) the way every screen centres its rows.
Rect text_centred(SDL_Surface* s, TTF_Font* font, const std::string& text, int cx, int cy, Color color) {
    const TextSize size = text_size(font, text);
    return draw_text(s, font, text, color, cx - size.w / 2, cy - size.h / 2);
}

Rect centred_rect(TTF_Font* font, const std::string& text, int cx, int cy) {
    const TextSize size = text_size(font, text);
    return Rect::from_center(cx, cy, size.w, size.h);
}

void remove_key(TextTable& table, const std::string& key) {
    std::erase_if(table, [&](const auto& entry) { return entry.first == key; });
}

void set_key(TextTable& table, const std::string& key, const std::string& value) {
    for (auto& entry : table)
        if (entry.first == key) entry.second = value;
}

bool intersects(const Rect& a, const Rect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

// A renderer on a software surface the size of the logical screen.
struct Screens : ::testing::TestWithParam<ScreenSize> {
    ScreenValues values{GetParam()};
    const int W = SCREEN_WIDTH, H = SCREEN_HEIGHT;
    Canvas canvas{W, H};
    Canvas expected{W, H};
    LanguageManager lang;
    std::unique_ptr<UIRenderer> ui = std::make_unique<UIRenderer>(canvas.s, lang);
    const Rect all{0, 0, W, H};

    void fresh_renderer() { ui = std::make_unique<UIRenderer>(canvas.s, lang); }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(BothSizes, Screens, ::testing::ValuesIn(kSizes), size_name);

// [SECTION] Menu

TEST_P(Screens, MenuRowsSitOnTheirLines) {
    ui->draw_menu();
    const int gap = std::max(14, ui->small_line / 2);
    const int t = 90 + ui->large_line / 2;
    const int b1 = H - 40 - ui->small_line / 2;
    const int b2 = b1 - (ui->small_line + gap);
    const int b3 = b2 - (ui->small_line / 2 + gap + ui->medium_line / 2);
    const int b4 = b3 - (ui->medium_line / 2 + 2 * gap + ui->small_line / 2);
    const int cx = W / 2;
    text_centred(expected, ui->font_large, lang.get_title(), cx, t, COLORS.BLACK);
    text_centred(expected, ui->font_medium, lang.get_subtitle(), cx, t + ui->large_line / 2 + gap + ui->medium_line / 2,
                 COLORS.DARK_GRAY);
    text_centred(expected, ui->font_small, lang.get_text("press_i"), cx, b1, COLORS.DARK_GRAY);
    text_centred(expected, ui->font_small, lang.get_text("controls"), cx, b2, COLORS.DARK_GRAY);
    text_centred(expected, ui->font_medium, lang.get_text("press_space"), cx, b3, COLORS.BLACK);
    const std::string caption = lang.get_text("paper_basis");
    const Rect panel = centred_rect(ui->font_small, caption, cx, b4).inflate(48, 26);
    fill_round_rect(expected, panel, COLORS.WHITE, 16);
    draw_round_rect_outline(expected, panel, COLORS.PANEL_BORDER, 16, 2);
    text_centred(expected, ui->font_small, caption, cx, b4, COLORS.HEADER);
    EXPECT_EQ(count_diff(canvas, expected, all), 0);

    // An older player's eye: no two rows touch, and every row is on the screen.
    const Rect rows[] = {
        centred_rect(ui->font_large, lang.get_title(), cx, t),
        centred_rect(ui->font_medium, lang.get_subtitle(), cx, t + ui->large_line / 2 + gap + ui->medium_line / 2),
        panel,
        centred_rect(ui->font_medium, lang.get_text("press_space"), cx, b3),
        centred_rect(ui->font_small, lang.get_text("controls"), cx, b2),
        centred_rect(ui->font_small, lang.get_text("press_i"), cx, b1)};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_GE(rows[i].x, 0);
        EXPECT_LE(rows[i].right(), W);
        EXPECT_LE(rows[i].bottom(), H);
        if (i + 1 < std::size(rows)) {
            EXPECT_LE(rows[i].bottom(), rows[i + 1].y) << "row " << i << " meets the next";
        }
    }
}

TEST_P(Screens, CaptionPanelOnlyWithItsText) {
    ui->draw_menu();
    const int gap = std::max(14, ui->small_line / 2);
    const int b3 =
        H - 40 - ui->small_line / 2 - (ui->small_line + gap) - (ui->small_line / 2 + gap + ui->medium_line / 2);
    const int b4 = b3 - (ui->medium_line / 2 + 2 * gap + ui->small_line / 2);
    const Rect panel = centred_rect(ui->font_small, lang.get_text("paper_basis"), W / 2, b4).inflate(48, 26);
    EXPECT_EQ(pixel(canvas, panel.x, panel.centery()), COLORS.PANEL_BORDER);
    EXPECT_EQ(pixel(canvas, panel.x + 1, panel.centery()), COLORS.PANEL_BORDER);
    EXPECT_EQ(pixel(canvas, panel.x + 2, panel.centery()), COLORS.WHITE);
    EXPECT_EQ(pixel(canvas, panel.centerx(), panel.bottom() - 1), COLORS.PANEL_BORDER);
    EXPECT_EQ(pixel(canvas, panel.x - 1, panel.centery()), COLORS.BACKGROUND);
    EXPECT_EQ(pixel(canvas, panel.x, panel.y), COLORS.BACKGROUND) << "the panel's corners are round";
    EXPECT_GT(count_not(canvas, COLORS.WHITE, panel.inflate(-8, -8)), 0) << "no caption on the panel";

    struct Case {
        const char* what;
        void (*edit)(TextTable&);
    };
    const Case hidden[] = {{"text missing", [](TextTable& t) { remove_key(t, "paper_basis"); }},
                           {"text empty", [](TextTable& t) { set_key(t, "paper_basis", ""); }}};
    for (const Case& c : hidden) {
        SCOPED_TRACE(c.what);
        c.edit(lang.table);
        Canvas without(W, H);
        UIRenderer other(without.s, lang);
        other.draw_menu();
        lang.table = TRANSLATIONS;
        EXPECT_EQ(count_not(without, COLORS.BACKGROUND, panel), 0) << "panel still drawn";
        // Nothing else moved.
        EXPECT_EQ(count_diff(canvas, without, all), count_diff(canvas, without, panel));
    }
}

// [SECTION] Top bar

TEST_P(Screens, TopBarHeightFollowsItsRows) {
    using Lines = std::vector<std::string>;
    struct Case {
        Lines left;
        std::optional<Lines> right;
        int rows;
    };
    const Case cases[] = {{{}, std::nullopt, 1},
                          {{"단계 1"}, std::nullopt, 1},
                          {{"단계 1", "문항 1 / 5"}, Lines{"점수 0"}, 2},
                          {{"단계 1"}, Lines{"점수 0", "둘", "셋"}, 3},
                          {{"하나", "둘", "셋", "넷"}, Lines{}, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        canvas.clear(COLORS.BACKGROUND);
        ui->draw_top_bar(c.left, "가운데", c.right);
        const int step = ui->small_line + 6;
        const int bar_h = std::max(ui->medium_line + 34, step * c.rows + 26);
        const Rect bar{20, 16, W - 40, bar_h};
        EXPECT_EQ(count_not_outside(canvas, COLORS.BACKGROUND, {bar}), 0);
        for (int x : {40, W - 41}) {  // past the round corners, short of the text
            EXPECT_EQ(pixel(canvas, x, 16), COLORS.PANEL_BORDER);
            EXPECT_EQ(pixel(canvas, x, 17), COLORS.PANEL_BORDER);
            EXPECT_EQ(pixel(canvas, x, 18), COLORS.WHITE);
            EXPECT_EQ(pixel(canvas, x, 16 + bar_h - 3), COLORS.WHITE);
            EXPECT_EQ(pixel(canvas, x, 16 + bar_h - 1), COLORS.PANEL_BORDER);
            EXPECT_EQ(pixel(canvas, x, 16 + bar_h), COLORS.BACKGROUND);
        }
    }
}

// The centre line changes to the small size only once it is wider than the screen less 420.
TEST_P(Screens, TopBarCentreSizeBoundary) {
    std::string fits = "이 그림의 이름은";
    while (text_width(ui->font_medium, fits + ".") <= W - 420) fits += ".";
    const std::string too_wide = fits + ".";
    ASSERT_EQ(text_width(ui->font_medium, fits) <= W - 420, true);
    ASSERT_GT(text_width(ui->font_medium, too_wide), W - 420);
    for (const auto& [centre, small] : {std::pair{fits, false}, std::pair{too_wide, true}}) {
        SCOPED_TRACE(small ? "too wide" : "fits");
        canvas.clear(COLORS.BACKGROUND);
        expected.clear(COLORS.BACKGROUND);
        ui->draw_top_bar({}, centre, std::nullopt);
        const int bar_h = std::max(ui->medium_line + 34, ui->small_line + 6 + 26);
        draw_panel(expected, {20, 16, W - 40, bar_h}, COLORS.WHITE, COLORS.PANEL_BORDER, 18, 2);
        text_centred(expected, small ? ui->font_small : ui->font_medium, centre, W / 2, 16 + bar_h / 2, COLORS.HEADER);
        EXPECT_EQ(count_diff(canvas, expected, all), 0);
    }
}

TEST_P(Screens, TopBarLinesAndCentre) {
    const std::vector<std::string> left{"단계 3", "문항 2 / 5"};
    const std::vector<std::string> right{"점수 12"};
    struct Case {
        std::optional<std::string> centre;
        bool small;
    };
    const Case cases[] = {{"이 그림의 이름은 무엇일까요?", false},
                          {"이 그림의 이름은 무엇일까요? 천천히 살펴보시고 아래에서 알맞은 이름을 골라 주세요", true},
                          {"", false},
                          {std::nullopt, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.centre.value_or("(none)"));
        canvas.clear(COLORS.BACKGROUND);
        expected.clear(COLORS.BACKGROUND);
        ui->draw_top_bar(left, c.centre, right);
        const int step = ui->small_line + 6;
        const int bar_h = std::max(ui->medium_line + 34, step * 2 + 26);
        draw_panel(expected, {20, 16, W - 40, bar_h}, COLORS.WHITE, COLORS.PANEL_BORDER, 18, 2);
        draw_text(expected, ui->font_small, left[0], COLORS.BLACK, 44, 29);
        draw_text(expected, ui->font_small, left[1], COLORS.BLACK, 44, 29 + step);
        draw_text(expected, ui->font_small, right[0], COLORS.BLACK, W - 44 - text_size(ui->font_small, right[0]).w, 29);
        if (c.centre && !c.centre->empty()) {
            ASSERT_EQ(text_size(ui->font_medium, *c.centre).w > W - 420, c.small) << "case does not test what it says";
            text_centred(expected, c.small ? ui->font_small : ui->font_medium, *c.centre, W / 2, 16 + bar_h / 2,
                         COLORS.HEADER);
        }
        EXPECT_EQ(count_diff(canvas, expected, all), 0);
    }
}

// [SECTION] Feedback banner

TEST_P(Screens, FeedbackBannerSitsAtTheBottom) {
    for (const auto& [key, colour] : {std::pair{"correct", COLORS.SUCCESS}, std::pair{"wrong", COLORS.ERROR}}) {
        SCOPED_TRACE(key);
        canvas.clear(COLORS.BACKGROUND);
        const std::string text = lang.get_text(key);
        ui->draw_feedback(text, colour);
        const Rect text_rect = centred_rect(ui->font_medium, text, W / 2, H - ui->medium_line / 2 - 24);
        const Rect banner = text_rect.inflate(40, 24);
        EXPECT_EQ(count_not_outside(canvas, COLORS.BACKGROUND, {banner}), 0);
        EXPECT_LE(banner.bottom(), H) << "banner runs off the screen";
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(pixel(canvas, banner.x + i, banner.centery()), colour);
            EXPECT_EQ(pixel(canvas, banner.centerx(), banner.y + i), colour);
        }
        EXPECT_EQ(pixel(canvas, banner.x + 3, banner.centery()), COLORS.WHITE);
        const auto ink = ink_bounds(canvas, COLORS.WHITE, banner.inflate(-28, -8));  // clear of the corners
        ASSERT_TRUE(ink);
        EXPECT_TRUE(text_rect.contains(ink->x, ink->y));
        EXPECT_TRUE(text_rect.contains(ink->right() - 1, ink->bottom() - 1));
        expected.clear(COLORS.BACKGROUND);
        draw_panel(expected, banner, COLORS.WHITE, colour, 14, 3);
        draw_text(expected, ui->font_medium, text, colour, text_rect.x, text_rect.y);
        EXPECT_EQ(count_diff(canvas, expected, all), 0);
    }
}

// [SECTION] Summaries

TEST_P(Screens, SummariesVeilTheScreenAndStackTheirLines) {
    using Lines = std::vector<std::string>;
    struct Case {
        bool final_screen;
        Lines lines;
    };
    const Case cases[] = {
        {false, {"이번 단계 점수 4 / 5"}}, {true, {"전체 점수 87 / 100"}}, {false, {"하나", "둘"}}, {true, {}}};
    // White at 222/255 over the plain background.
    const auto veil = [](int d) { return (255 * 222 + d * 33) / 255.0; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.final_screen ? "final" : "level");
        canvas.clear(COLORS.BACKGROUND);
        if (c.final_screen) ui->draw_game_complete(c.lines);
        else ui->draw_level_complete(c.lines);
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{W - 1, H - 1}, std::pair{W / 2, 3}}) {
            const Color p = pixel(canvas, x, y);
            EXPECT_NEAR(p.r, veil(COLORS.BACKGROUND.r), 0.5);
            EXPECT_NEAR(p.g, veil(COLORS.BACKGROUND.g), 0.5);
            EXPECT_NEAR(p.b, veil(COLORS.BACKGROUND.b), 0.5);
        }
        expected.clear(COLORS.BACKGROUND);
        blend_fill(expected, all, COLORS.WHITE, 222);
        const int p = ui->medium_line + 12, n = int(c.lines.size());
        const int k = ui->large_line + 20 + p * n;
        const int y0 = H / 2 - k / 2 + ui->large_line / 2;
        const int y1 = y0 + ui->large_line / 2 + 20 + ui->medium_line / 2;
        text_centred(expected, ui->font_large, lang.get_text(c.final_screen ? "all_complete" : "complete"), W / 2, y0,
                     COLORS.SUCCESS);
        for (int i = 0; i < n; ++i)
            text_centred(expected, ui->font_medium, c.lines[std::size_t(i)], W / 2, y1 + i * p, COLORS.BLACK);
        const Rect footer =
            text_centred(expected, ui->font_small, lang.get_text(c.final_screen ? "menu" : "next_level"), W / 2,
                         y1 + n * p + ui->small_line, COLORS.DARK_GRAY);
        EXPECT_EQ(count_diff(canvas, expected, all), 0);
        EXPECT_LE(footer.bottom(), H);
        EXPECT_GE(footer.x, 0);
    }
}

// [SECTION] Guide

// Every entry fits the text area unless it is one word too long for any line, and
// the entries hold all the guide's words in order, blank lines as empty entries.
TEST_P(Screens, GuideEntriesFitTheWidth) {
    const auto entries = ui->license_entries();
    auto words_of = [](const std::string& text) {
        std::vector<std::string> words;
        std::string word;
        for (char c : text + " ") {
            if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
                if (!word.empty()) words.push_back(word), word.clear();
            } else {
                word += c;
            }
        }
        return words;
    };
    std::vector<std::string> from_entries;
    int empty_entries = 0;
    for (const auto& e : entries) {
        const auto words = words_of(e);
        from_entries.insert(from_entries.end(), words.begin(), words.end());
        empty_entries += words.empty();
        if (words.size() > 1) {
            EXPECT_LE(text_width(ui->font_small, e), W - 96) << e;
        }
    }
    const std::string text = lang.get_license_text();
    EXPECT_EQ(from_entries, words_of(text));
    int blank_lines = 0, lines = 0;
    std::size_t start = 0;
    const std::string body = !text.empty() && text.back() == '\n' ? text.substr(0, text.size() - 1) : text;
    for (std::size_t end; start <= body.size(); start = end + 1) {
        end = body.find('\n', start);
        if (end == std::string::npos) end = body.size();
        blank_lines += words_of(body.substr(start, end - start)).empty();
        ++lines;
    }
    EXPECT_EQ(empty_entries, blank_lines);
    EXPECT_GT(int(entries.size()), lines) << "no line was long enough to wrap: the test shows nothing";
    const auto layout = ui->license_layout();
    EXPECT_EQ(layout.step, ui->small_line + 6);
    EXPECT_EQ(layout.limit, H - 2 * ui->small_line - 20);
    EXPECT_EQ(
        layout.top,
        centred_rect(ui->font_large, lang.get_text("license_title"), W / 2, 30 + ui->large_line / 2).bottom() + 20);
}

// Entry k stands at the top at offset k, drawn exactly as on its own.
TEST_P(Screens, GuideScrollsOneEntryPerStep) {
    const auto entries = ui->license_entries();
    const auto layout = ui->license_layout();
    int checked = 0;
    for (int k = 0; k < int(entries.size()) && checked < 3; ++k) {
        if (entries[std::size_t(k)].empty()) continue;
        ++checked;
        canvas.clear(COLORS.BACKGROUND);
        ui->draw_license(k);
        expected.clear(COLORS.BACKGROUND);
        draw_text(expected, ui->font_small, entries[std::size_t(k)], COLORS.BLACK, 48, layout.top);
        EXPECT_EQ(count_diff(canvas, expected, {0, layout.top, W, layout.step}), 0) << "offset " << k;
        // Nothing scrolls above the text area into the title.
        expected.clear(COLORS.BACKGROUND);
        text_centred(expected, ui->font_large, lang.get_text("license_title"), W / 2, 30 + ui->large_line / 2,
                     COLORS.BLACK);
        EXPECT_EQ(count_diff(canvas, expected, {0, 0, W, layout.top}), 0);
    }
    EXPECT_EQ(checked, 3);
    // Scrolled past the end: only the title and the footer.
    canvas.clear(COLORS.BACKGROUND);
    ui->draw_license(int(entries.size()));
    EXPECT_EQ(count_not(canvas, COLORS.BACKGROUND, {0, layout.top, W, layout.limit - layout.top}), 0);
}

// The lowest drawn entry stands exactly at the limit; one pixel further down it is left out.
TEST_P(Screens, GuideDrawsAnEntryAtTheLimitOnly) {
    const auto entries = ui->license_entries();
    const auto layout = ui->license_layout();
    const int m = (layout.limit - layout.top) / layout.step;
    int offset = 0;
    while (entries[std::size_t(offset) + std::size_t(m)].empty()) ++offset;
    const std::string& entry = entries[std::size_t(offset) + std::size_t(m)];
    const int y = layout.top + m * layout.step;
    // Move the limit by changing the screen height under the same fonts.
    for (const auto& [limit, drawn] : {std::pair{y, true}, std::pair{y - 1, false}}) {
        SCOPED_TRACE(drawn ? "at the limit" : "one pixel past");
        SCREEN_HEIGHT = limit + 2 * ui->small_line + 20;
        ASSERT_EQ(ui->license_layout().limit, limit);
        canvas.clear(COLORS.BACKGROUND);
        ui->draw_license(offset);
        const Rect band{48, y, text_width(ui->font_small, entry), ui->small_line};
        if (drawn) {
            expected.clear(COLORS.BACKGROUND);
            draw_text(expected, ui->font_small, entry, COLORS.BLACK, 48, y);
            EXPECT_EQ(count_diff(canvas, expected, band), 0);
        } else {
            EXPECT_EQ(count_not(canvas, COLORS.BACKGROUND, band), 0);
        }
    }
    SCREEN_HEIGHT = H;
}

TEST(GuideText, EntriesOfLongAndShortLines) {
    TTF_Font* font = load_ui_font(34);
    const int w = text_width(font, "- 가나 가나");
    ASSERT_LE(text_width(font, "  가나 가나"), w);
    ASSERT_GT(text_width(font, "  가나 가나 가나"), w);
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"a list item continues two spaces in", "- 가나 가나 가나 가나", {"- 가나 가나", "  가나 가나"}},
        {"indented list items count too", "   - 가나 가나 가나", {"- 가나 가나", "  가나"}},
        {"other lines continue flush", "가나 가나 가나 가나 가나", {"가나 가나", "가나 가나", "가나"}},
        {"lines that fit keep their blanks", "  가  나\n-  가", {"  가  나", "-  가"}},
        {"blank lines are empty entries", "가\n\n   \n나", {"가", "", "", "나"}},
        {"a final newline adds nothing", "가\n나\n", {"가", "나"}},
        {"a word wider than the width stands alone", "가나가나가나가나 가", {"가나가나가나가나", "가"}},
        {"runs of spaces in a long line fold", "가나   가나   가나", {"가나 가나", "가나"}},
    };
    for (const Case& c : cases) EXPECT_EQ(wrap_guide_text(c.text, font, w), c.entries) << c.what;
    TTF_CloseFont(font);
}

// [SECTION] Play screen

namespace {

struct PlayScreen : ::testing::TestWithParam<ScreenSize> {
    ScreenValues values{GetParam()};
    TestGame tg;
    Game& g = *tg;
    void SetUp() override {
        push_key(SDLK_SPACE);
        g.step();
        ASSERT_EQ(g.state, GameState::playing);
    }
    void TearDown() override { set_capabilities(std::nullopt); }

    int bar_height() const {
        const UIRenderer& ui = g.ui_renderer;
        return std::max(ui.medium_line + 34, (ui.small_line + 6) * 2 + 26);
    }
    std::vector<Rect> parts(int focus) const {
        std::vector<Rect> r{{20, 16, SCREEN_WIDTH - 40, bar_height()}, g.board_rect};
        r.insert(r.end(), g.option_rects.begin(), g.option_rects.end());
        r.push_back(focus_ring_rect(g.option_rects[std::size_t(focus)]));
        return r;
    }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(BothSizes, PlayScreen, ::testing::ValuesIn(kSizes), size_name);

TEST_P(PlayScreen, BoardPictureAndButtons) {
    SDL_Surface* s = g.screen;
    ASSERT_EQ(s->w, SCREEN_WIDTH);
    EXPECT_EQ(count_not_outside(s, COLORS.BACKGROUND, parts(0)), 0);

    const Rect board = g.board_rect;
    EXPECT_EQ(pixel(s, board.x, board.centery()), COLORS.PANEL_BORDER);
    EXPECT_EQ(pixel(s, board.x + 1, board.centery()), COLORS.PANEL_BORDER);
    EXPECT_EQ(pixel(s, board.x + 2, board.centery()), COLORS.WHITE);
    EXPECT_EQ(pixel(s, board.x, board.y), COLORS.BACKGROUND) << "round corner";

    // The picture, centred on the board, exactly as loaded.
    const int size = std::min(300, board.h - 24);
    SDL_Surface* icon = load_icon(g.level_manager.get_current_trial().image, size);
    ASSERT_NE(icon, nullptr);
    const Rect spot = Rect::from_center(board.centerx(), board.centery(), icon->w, icon->h);
    const auto ink = ink_bounds(s, COLORS.WHITE, board.inflate(-48, -8));  // clear of the corners
    ASSERT_TRUE(ink);
    EXPECT_TRUE(spot.contains(ink->x, ink->y) && spot.contains(ink->right() - 1, ink->bottom() - 1));
    Canvas picture(SCREEN_WIDTH, SCREEN_HEIGHT, COLORS.WHITE);
    SDL_Rect dst{spot.x, spot.y, spot.w, spot.h};
    SDL_BlitSurface(icon, nullptr, picture, &dst);
    EXPECT_EQ(count_diff(s, picture, spot), 0);

    const Trial& trial = g.level_manager.get_current_trial();
    ASSERT_EQ(g.option_rects.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Rect b = g.option_rects[i];
        Canvas reference(SCREEN_WIDTH, SCREEN_HEIGHT);
        draw_button(reference, b, trial.options[i], g.ui_renderer.font_medium, COLORS.WHITE, COLORS.PANEL_BORDER,
                    COLORS.BLACK);
        // The ring's inner corner reaches into the button's corner square.
        if (i == 0) draw_rect_focus(reference, b, COLORS.ACCENT);
        EXPECT_EQ(count_diff(s, reference, b), 0);
        EXPECT_LE(b.bottom() + 6, SCREEN_HEIGHT) << "button or its ring off the screen";
        EXPECT_FALSE(intersects(b.inflate(12, 12), board)) << "ring would touch the board";
    }
}

TEST_P(PlayScreen, FocusRingFollowsTheArrowKeys) {
    for (const auto& [key, focus] :
         {std::pair{SDLK_UNKNOWN, 0}, std::pair{SDLK_RIGHT, 1}, std::pair{SDLK_DOWN, 3}, std::pair{SDLK_LEFT, 2}}) {
        SCOPED_TRACE(focus);
        if (key != SDLK_UNKNOWN) push_key(key);
        g.step();
        ASSERT_EQ(g.keyboard_focus_index, focus);
        SDL_Surface* s = g.screen;
        EXPECT_EQ(count_not_outside(s, COLORS.BACKGROUND, parts(focus)), 0);
        for (int i = 0; i < 4; ++i) {
            const Rect b = g.option_rects[std::size_t(i)];
            // Ring: outer edge 6 px outside the button, 4 px wide, then a 2 px gap.
            for (int d = 1; d <= 7; ++d) {
                const bool ring = i == focus && d >= 3 && d <= 6;
                const Color want = ring ? COLORS.ACCENT : COLORS.BACKGROUND;
                EXPECT_EQ(pixel(s, b.x - d, b.centery()), want) << "left, " << d << " px out, button " << i;
                EXPECT_EQ(pixel(s, b.right() - 1 + d, b.centery()), want) << "right, button " << i;
                EXPECT_EQ(pixel(s, b.centerx(), b.y - d), want) << "top, button " << i;
                EXPECT_EQ(pixel(s, b.centerx(), b.bottom() - 1 + d), want) << "bottom, button " << i;
            }
        }
    }
}

TEST_P(PlayScreen, FeedbackBannerOverThePlayScreen) {
    answer_current(g, true);
    ASSERT_EQ(g.state, GameState::feedback);
    SDL_Surface* s = g.screen;
    const UIRenderer& ui = g.ui_renderer;
    const Rect banner =
        centred_rect(ui.font_medium, g.feedback_text, SCREEN_WIDTH / 2, SCREEN_HEIGHT - ui.medium_line / 2 - 24)
            .inflate(40, 24);
    auto allowed = parts(g.keyboard_focus_index);
    allowed.push_back(banner);
    EXPECT_EQ(count_not_outside(s, COLORS.BACKGROUND, allowed), 0);
    EXPECT_EQ(pixel(s, banner.x + 1, banner.centery()), COLORS.SUCCESS);
    EXPECT_EQ(pixel(s, banner.x + 4, banner.centery()), COLORS.WHITE);
}

TEST_P(PlayScreen, BrowserButtonsCarryNoLabels) {
    set_capabilities(platform::WEB_CAPABILITIES);
    g.step();
    SDL_Surface* s = g.screen;
    for (const Rect& b : g.option_rects) EXPECT_EQ(count_not(s, COLORS.WHITE, b.inflate(-40, -40)), 0);
}
