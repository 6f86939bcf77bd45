// The game's state machine driven by pushed events and hand-stepped frames.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "harness.h"
#include "pixel_checks.h"
#include "platforms/web/web_capabilities.h"

namespace {

// Drives a fresh game from the menu into `s` through its own input.
void reach(Game& g, GameState s) {
    switch (s) {
        case GameState::menu: break;
        case GameState::license:
            push_key(SDLK_i);
            g.step();
            break;
        case GameState::playing:
            push_key(SDLK_SPACE);
            g.step();
            break;
        case GameState::feedback:
            push_key(SDLK_SPACE);
            push_key(SDLK_SPACE);
            g.step();
            break;
        case GameState::level_complete:
            reach(g, GameState::playing);
            for (int i = 0; i < 5; ++i) answer_current(g, true), run_out_feedback(g);
            break;
        case GameState::game_complete:
            g.start_level(19);
            for (int i = 0; i < 5; ++i) answer_current(g, true), run_out_feedback(g);
            break;
    }
    ASSERT_STREQ(state_name(g.state), state_name(s));
}

struct Flow : ::testing::Test {
    TestGame tg;
    Game& g = *tg;
    void TearDown() override { set_capabilities(std::nullopt); }
};

}  // namespace

// The input table, state by state: where each input leads.
TEST(FlowTable, InputTable) {
    struct Case {
        GameState from;
        std::function<void()> input;
        GameState to;
        const char* what;
    };
    const Case cases[] = {
        {GameState::menu, [] { push_key(SDLK_i); }, GameState::license, "I in menu"},
        {GameState::menu, [] { push_key(SDLK_ESCAPE); }, GameState::menu, "Esc in menu"},
        {GameState::menu, [] { push_key(SDLK_LEFT); }, GameState::menu, "arrow in menu"},
        {GameState::menu, [] { push_key(SDLK_RETURN); }, GameState::playing, "Return in menu"},
        {GameState::menu, [] { push_key(SDLK_KP_ENTER); }, GameState::menu, "keypad Enter does nothing"},
        {GameState::menu, [] { push_key(SDLK_SPACE, true); }, GameState::menu, "a repeated key does nothing"},
        {GameState::menu, [] { push_click(300, 300); }, GameState::playing, "click in menu"},
        {GameState::menu, [] { push_finger(0.5f, 0.5f); }, GameState::playing, "touch in menu"},
        {GameState::menu, [] { push_click(300, 300, SDL_BUTTON_RIGHT); }, GameState::menu, "right button"},
        {GameState::menu, [] { push_wheel(-3); }, GameState::menu, "wheel in menu"},
        {GameState::playing, [] { push_key(SDLK_i); }, GameState::playing, "I in play"},
        {GameState::playing, [] { push_key(SDLK_SPACE); }, GameState::feedback, "Space answers"},
        {GameState::playing, [] { push_key(SDLK_RETURN); }, GameState::feedback, "Return answers"},
        {GameState::playing, [] { push_click(100, 300); }, GameState::playing, "click off the options"},
        {GameState::playing, [] { push_click(200, 500); }, GameState::feedback, "click on option 0"},
        {GameState::playing, [] { push_key(SDLK_ESCAPE); }, GameState::menu, "Esc in play"},
        {GameState::feedback, [] { push_key(SDLK_SPACE); }, GameState::feedback, "Space in feedback"},
        {GameState::feedback, [] { push_click(200, 500); }, GameState::feedback, "click in feedback"},
        {GameState::feedback, [] { push_key(SDLK_ESCAPE); }, GameState::menu, "Esc in feedback"},
        {GameState::license, [] { push_key(SDLK_SPACE); }, GameState::license, "Space in guide"},
        {GameState::license, [] { push_key(SDLK_i); }, GameState::license, "I in guide"},
        {GameState::license, [] { push_key(SDLK_ESCAPE); }, GameState::menu, "Esc in guide"},
        {GameState::license, [] { push_click(300, 300); }, GameState::menu, "click in guide"},
        {GameState::level_complete, [] { push_key(SDLK_ESCAPE); }, GameState::level_complete, "Esc on summary"},
        {GameState::level_complete, [] { push_key(SDLK_SPACE); }, GameState::playing, "Space on summary"},
        {GameState::level_complete, [] { push_finger(0.1f, 0.1f); }, GameState::playing, "touch on summary"},
        {GameState::game_complete, [] { push_key(SDLK_ESCAPE); }, GameState::game_complete, "Esc on final"},
        {GameState::game_complete, [] { push_key(SDLK_RETURN); }, GameState::menu, "Return on final"},
        {GameState::game_complete, [] { push_click(300, 300); }, GameState::menu, "click on final"},
    };
    for (const Case& c : cases) {
        TestGame tg;
        reach(*tg, c.from);
        c.input();
        tg->step();
        EXPECT_STREQ(state_name(tg->state), state_name(c.to)) << c.what;
    }
}

TEST_F(Flow, EventsOfOneFrameActInQueueOrder) {
    push_key(SDLK_SPACE);
    push_key(SDLK_SPACE);
    g.step();
    EXPECT_EQ(g.state, GameState::feedback);
    EXPECT_EQ(g.total_trials, 1);
    EXPECT_EQ(g.level_manager.check_answer(0), g.level_manager.get_current_trial().correct_index == 0);
}

TEST_F(Flow, OneTouchActsOnce) {
    // SDL reports a touch as a finger press and as a mouse press it made up from it.
    push_finger(0.5f, 0.5f);
    push_click(720, 450, SDL_BUTTON_LEFT, /*from_touch=*/true);
    g.step();
    ASSERT_EQ(g.state, GameState::playing);
    tg.clock.advance(std::chrono::seconds(1));  // past the double-click guard
    push_finger(float(200) / float(g.screen->w), float(500) / float(g.screen->h));
    push_click(200, 500, SDL_BUTTON_LEFT, true);
    g.step();
    EXPECT_EQ(g.total_trials, 1);
}

// With SDL_MOUSE_TOUCH_EVENTS=1 SDL adds a finger press copied from each mouse
// press; only the mouse press counts.
TEST_F(Flow, FingerCopiesOfMousePressesAreIgnored) {
    push_finger(0.5f, 0.5f, SDL_MOUSE_TOUCHID);
    g.step();
    EXPECT_EQ(g.state, GameState::menu) << "the copy alone started a run";
    push_click(720, 450);
    push_finger(0.5f, 0.5f, SDL_MOUSE_TOUCHID);
    g.step();
    ASSERT_EQ(g.state, GameState::playing);
    tg.clock.advance(std::chrono::seconds(1));
    const Rect& option = g.option_rects[1];
    push_click(option.centerx(), option.centery());
    push_finger(float(option.centerx()) / float(g.screen->w), float(option.centery()) / float(g.screen->h),
                SDL_MOUSE_TOUCHID);
    g.step();
    EXPECT_EQ(g.total_trials, 1);
}

// A double click on the menu or a level summary: the first press starts, the
// second, within half a second, is not taken as an answer. Keys are not held back.
TEST(FlowDoubleClick, TheSecondPressAfterAStartIsIgnoredForHalfASecond) {
    enum class Press { mouse, finger };
    struct Case {
        GameState from;
        Press first, second;
        int gap_ms;
        bool same_frame;
        int answers;
    };
    const Case cases[] = {
        {GameState::menu, Press::mouse, Press::mouse, 120, false, 0},
        {GameState::menu, Press::mouse, Press::mouse, 0, true, 0},
        {GameState::menu, Press::finger, Press::finger, 300, false, 0},
        {GameState::menu, Press::mouse, Press::finger, 499, false, 0},
        {GameState::menu, Press::mouse, Press::mouse, 500, false, 1},
        {GameState::menu, Press::mouse, Press::mouse, 800, false, 1},
        {GameState::level_complete, Press::mouse, Press::mouse, 120, false, 0},
        {GameState::level_complete, Press::finger, Press::mouse, 0, true, 0},
        {GameState::level_complete, Press::mouse, Press::mouse, 600, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << state_name(c.from) << " gap " << c.gap_ms);
        TestGame tg;
        Game& g = *tg;
        if (c.from == GameState::level_complete) {
            // Straight through the first level: no frames needed to get there.
            g._start_new_game();
            for (int q = 0; q < TRIALS_PER_LEVEL; ++q) g._handle_choice(0), g._advance_after_feedback();
        }
        ASSERT_EQ(g.state, c.from);
        const int trials_before = g.total_trials;
        tg.clock.advance(std::chrono::seconds(5));
        auto press = [&](Press how, int x, int y) {
            if (how == Press::mouse) push_click(x, y);
            else push_finger(float(x) / float(g.screen->w), float(y) / float(g.screen->h));
        };
        press(c.first, 500, 679);
        if (!c.same_frame) {
            g.step();
            ASSERT_EQ(g.state, GameState::playing);
            tg.clock.advance(std::chrono::milliseconds(c.gap_ms));
        }
        // The second press lands on an option of the question the first one brought up.
        Rect target{500, 679, 1, 1};
        if (!g.option_rects.empty()) target = g.option_rects[2];
        press(c.second, target.centerx(), target.centery());
        g.step();
        EXPECT_EQ(g.total_trials - (c.from == GameState::menu ? 0 : trials_before), c.answers);
        EXPECT_EQ(g.state, c.answers ? GameState::feedback : GameState::playing);
    }
}

TEST_F(Flow, AKeyStartDoesNotHoldBackAClick) {
    push_key(SDLK_RETURN);
    g.step();
    const Rect& option = g.option_rects[0];
    push_click(option.centerx(), option.centery());
    g.step();
    EXPECT_EQ(g.total_trials, 1);
}

TEST_F(Flow, FeedbackShowsFor71FramesOnTheDesktopAnd59InTheBrowser) {
    for (bool web : {false, true}) {
        TestGame fresh;
        set_capabilities(web ? std::optional(platform::WEB_CAPABILITIES) : std::nullopt);
        reach(*fresh, GameState::playing);
        push_key(SDLK_SPACE);
        int shown = 0;
        for (int frame = 0; frame < 100; ++frame) {
            fresh->step();
            const bool banner = (fresh->state == GameState::playing || fresh->state == GameState::feedback) &&
                                fresh->feedback_timer > 0;
            if (!banner) break;
            ++shown;
        }
        EXPECT_EQ(shown, web ? 59 : 71);
        EXPECT_EQ(fresh->state, GameState::playing);
        EXPECT_EQ(fresh->level_manager.get_level_info().question, 2);
        set_capabilities(std::nullopt);
    }
}

TEST_F(Flow, FocusMovesWithArrowsAndResetsPerQuestion) {
    reach(g, GameState::playing);
    push_key(SDLK_RIGHT);
    push_key(SDLK_DOWN);
    g.step();
    EXPECT_EQ(g.keyboard_focus_index, 3);
    push_click(200, 500);  // answers option 0; the focus stays
    g.step();
    EXPECT_EQ(g.keyboard_focus_index, 3);
    push_key(SDLK_LEFT);  // arrows do nothing during feedback
    g.step();
    EXPECT_EQ(g.keyboard_focus_index, 3);
    run_out_feedback(g);
    EXPECT_EQ(g.keyboard_focus_index, 0);
}

TEST_F(Flow, GuideScrollKeepsItsOffsetAndNeverGoesBelowZero) {
    reach(g, GameState::license);
    push_wheel(-3);  // toward the user: further into the text
    g.step();
    EXPECT_EQ(g.license_scroll_offset, 3);
    push_wheel(5);
    g.step();
    EXPECT_EQ(g.license_scroll_offset, 0);
    push_wheel(-2);
    push_key(SDLK_ESCAPE);
    push_key(SDLK_i);
    g.step();
    EXPECT_EQ(g.state, GameState::license);
    EXPECT_EQ(g.license_scroll_offset, 2);
}

// A wheel that reports itself flipped (natural scrolling) is turned back first:
// the same turn of the hand scrolls the same way.
TEST_F(Flow, AFlippedWheelScrollsTheSameWayAsTheHandTurns) {
    reach(g, GameState::license);
    push_wheel(3, /*flipped=*/true);  // the hand turned toward the user
    g.step();
    EXPECT_EQ(g.license_scroll_offset, 3);
    push_wheel(-1, true);
    g.step();
    EXPECT_EQ(g.license_scroll_offset, 2);
    push_wheel(5, false);
    g.step();
    EXPECT_EQ(g.license_scroll_offset, 0);
}

TEST_F(Flow, LayoutForEachLogicalSize) {
    struct Case {
        ScreenSize size;
        Rect board, prompt;
        int bw, bh;
        int corners[4][2];
    };
    const Case cases[] = {
        {{1440, 900},
         {160, 130, 1120, 280},
         {188, 158, 1064, 224},
         548,
         126,
         {{160, 436}, {732, 436}, {160, 586}, {732, 586}}},
        {{1306, 740},
         {93, 130, 1120, 280},
         {121, 158, 1064, 224},
         548,
         121,
         {{93, 436}, {665, 436}, {93, 581}, {665, 581}}},
        {{1100, 740},
         {40, 130, 1020, 280},
         {68, 158, 964, 224},
         498,
         121,
         {{40, 436}, {562, 436}, {40, 581}, {562, 581}}},
    };
    set_capabilities(platform::WEB_CAPABILITIES);  // the board at its own height: nothing to clear
    for (const Case& c : cases) {
        set_shared_values(c.size);
        g._layout(4);
        EXPECT_EQ(g.board_rect, c.board);
        EXPECT_EQ(g.prompt_rect, c.prompt);
        ASSERT_EQ(g.option_rects.size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(g.option_rects[std::size_t(i)], (Rect{c.corners[i][0], c.corners[i][1], c.bw, c.bh}));
    }
    set_shared_values({1440, 900});
}

// On the screen as drawn: below the top bar comes a row of background, then the
// board's top edge, at every logical size; the buttons stay on screen.
TEST_F(Flow, OnTheDesktopTheBoardClearsTheTopBar) {
    for (ScreenSize size : {ScreenSize{1440, 900}, ScreenSize{1306, 740}, ScreenSize{1100, 740}}) {
        SCOPED_TRACE(size.height);
        set_shared_values(size);
        TestGame t;  // fonts at this size
        reach(*t, GameState::playing);
        const Rect board = t->board_rect;
        for (int x : {board.x + 30, board.centerx(), board.right() - 30}) {
            int y = 20;  // inside the bar
            while (y < size.height && !(pixel(t->screen, x, y) == COLORS.BACKGROUND)) ++y;
            const int below_bar = y;
            while (y < size.height && pixel(t->screen, x, y) == COLORS.BACKGROUND) ++y;
            EXPECT_LT(below_bar, board.y) << "x " << x;
            EXPECT_EQ(y, board.y) << "the board's edge is not where the bar ends, x " << x;
            EXPECT_EQ(pixel(t->screen, x, board.y), COLORS.PANEL_BORDER);
        }
        EXPECT_EQ(board.h, 280);
        const Rect& last = t->option_rects.back();
        EXPECT_LE(last.bottom(), size.height - 24) << "buttons stay on screen";
        EXPECT_GE(last.h, 88);
    }
    set_shared_values({1440, 900});
}

TEST_F(Flow, EscapeDuringFeedbackLeavesTheTimerRunning) {
    reach(g, GameState::feedback);
    push_key(SDLK_ESCAPE);
    g.step();
    EXPECT_EQ(g.state, GameState::menu);
    EXPECT_GT(g.feedback_timer, 0);
    for (int i = 0; i < 80; ++i) g.step();
    EXPECT_EQ(g.state, GameState::menu);
    EXPECT_EQ(g.feedback_timer, 0);
}

// Escape during the feedback, then a new run at once: the abandoned answer's banner
// stays over the first question for the frames it has left, then goes, and nothing
// else happens when it runs out.
TEST_F(Flow, AnAbandonedAnswersBannerRunsOutOverTheNewRun) {
    reach(g, GameState::feedback);
    const Color colour = g.feedback_color;
    for (int i = 0; i < 10; ++i) g.step();
    push_key(SDLK_ESCAPE);
    push_key(SDLK_SPACE);
    g.step();
    ASSERT_EQ(g.state, GameState::playing);
    EXPECT_EQ(g.total_trials, 0);
    const int left = g.feedback_timer;
    EXPECT_EQ(left, FEEDBACK_DURATION - 12);
    const Rect strip{0, g.option_rects.back().bottom() + 1, SCREEN_WIDTH, SCREEN_HEIGHT};
    auto banner_pixels = [&] { return SCREEN_WIDTH * (SCREEN_HEIGHT - strip.y) - count_not(g.screen, colour, strip); };
    int frames_with_banner = 0;
    for (int i = 0; i < 100; ++i) {
        if (banner_pixels() > 0) ++frames_with_banner;
        g.step();
        ASSERT_EQ(g.state, GameState::playing);
    }
    EXPECT_EQ(frames_with_banner, left);
    EXPECT_EQ(g.feedback_timer, 0);
    EXPECT_EQ(g.level_manager.get_level_info().question, 1);
    EXPECT_EQ(g.total_trials, 0);
    EXPECT_EQ(g.keyboard_focus_index, 0);
}

// A whole run of 100 answers, then the session file.
TEST_F(Flow, FullRunWritesOneCompletedRow) {
    reach(g, GameState::playing);
    int answers = 0, right = 0;
    for (int level = 0; level < TOTAL_LEVELS; ++level) {
        ASSERT_EQ(g.level_manager.get_level_info().level, level + 1);
        for (int q = 0; q < TRIALS_PER_LEVEL; ++q) {
            const bool correct = (answers % 7) != 3;
            answer_current(g, correct);
            right += correct;
            ++answers;
            ASSERT_EQ(g.state, GameState::feedback);
            run_out_feedback(g);
        }
        if (level < TOTAL_LEVELS - 1) {
            ASSERT_EQ(g.state, GameState::level_complete);
            EXPECT_TRUE(g.session_active);
            EXPECT_TRUE(tg.session_file().empty()) << "no row before the run ends";
            push_key(SDLK_RETURN);
            g.step();
        }
    }
    ASSERT_EQ(g.state, GameState::game_complete);
    EXPECT_EQ(g.total_trials, 100);
    EXPECT_EQ(g.total_score, right);
    push_quit();
    EXPECT_FALSE(g.step());
    g._finish_session("stopped");
    const std::string file = tg.session_file();
    const std::string expected_tail =
        "," + std::to_string(right) + "," + std::to_string(100 - right) + ",0,0," + std::to_string(right) + "\r\n";
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2) << file;
    EXPECT_NE(file.find("brelix_27_picture_naming,completed,"), std::string::npos);
    EXPECT_NE(file.find(expected_tail), std::string::npos) << file;
}

TEST_F(Flow, ClosingWritesStoppedOnlyWhenASessionIsOpen) {
    struct Case {
        GameState where;
        int rows;
    };
    for (Case c : {Case{GameState::menu, 0}, Case{GameState::license, 0}, Case{GameState::playing, 1},
                   Case{GameState::feedback, 1}, Case{GameState::level_complete, 1}}) {
        TestGame t;
        reach(*t, c.where);
        push_quit();
        push_key(SDLK_SPACE);  // after the close: dropped
        EXPECT_FALSE(t->step());
        t->_finish_session("stopped");  // the exit path
        const std::string file = t.session_file();
        EXPECT_EQ(int(std::count(file.begin(), file.end(), '\n')), c.rows ? c.rows + 1 : 0) << state_name(c.where);
        if (c.rows) {
            EXPECT_NE(file.find(",stopped,"), std::string::npos);
        }
    }
}

TEST_F(Flow, EscapeThenNewRunGivesSeparateRows) {
    reach(g, GameState::playing);
    answer_current(g, true);
    push_key(SDLK_ESCAPE);
    push_key(SDLK_SPACE);
    g.step();
    EXPECT_EQ(g.state, GameState::playing);
    EXPECT_EQ(g.total_trials, 0);
    push_key(SDLK_ESCAPE);
    g.step();
    const std::string file = tg.session_file();
    EXPECT_NE(file.find(",1,0,0,0,1\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find(",0,0,0,0,0\r\n"), std::string::npos) << file;
}

TEST_F(Flow, CloseInTheFrameTheLastFeedbackEndsIsStopped) {
    g.start_level(19);
    for (int i = 0; i < 4; ++i) answer_current(g, true), run_out_feedback(g);
    answer_current(g, true);
    while (g.feedback_timer > 1) g.step();
    push_quit();
    EXPECT_FALSE(g.step());
    EXPECT_EQ(g.state, GameState::game_complete);
    const std::string file = tg.session_file();
    EXPECT_NE(file.find(",stopped,"), std::string::npos);
    EXPECT_EQ(file.find(",completed,"), std::string::npos);
}

TEST(FlowLog, UnwritableLogFolderKeepsTheGameRunningAndTheRowLater) {
    TempDir dir;
    const auto blocker = dir.path / "base";
    std::ofstream(blocker).put('x');
    TestGame t(3, blocker / "session_logs");
    reach(*t, GameState::playing);
    answer_current(*t, true);
    push_key(SDLK_ESCAPE);
    EXPECT_TRUE(t->step());
    EXPECT_EQ(t->state, GameState::menu);
    EXPECT_EQ(t->session_logger.pending_rows().size(), 1u);
    std::filesystem::remove(blocker);
    reach(*t, GameState::playing);
    push_key(SDLK_ESCAPE);
    t->step();
    const std::string file = t.session_file();
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 3) << file;
    EXPECT_LT(file.find(",1,0,0,0,1\r\n"), file.find(",0,0,0,0,0\r\n"));
}

TEST(FlowLog, KeptRowsReachTheFileWithinAMinuteWithoutAnotherSession) {
    TempDir dir;
    const auto blocker = dir.path / "base";
    std::ofstream(blocker).put('x');
    TestGame t(3, blocker / "session_logs");
    reach(*t, GameState::playing);
    push_key(SDLK_ESCAPE);
    t->step();
    ASSERT_EQ(t->session_logger.pending_rows().size(), 1u);
    std::filesystem::remove(blocker);
    t->step();
    EXPECT_EQ(t->session_logger.pending_rows().size(), 1u) << "tried again at once";
    t.clock.advance(std::chrono::seconds(60));
    t->step();  // in the menu, no session open or closed
    EXPECT_TRUE(t->session_logger.pending_rows().empty());
    EXPECT_NE(t.session_file().find(",stopped,"), std::string::npos);
}
