// The browser overlay: installation, the recording screen operations, the page
// actions state by state, what the canvas still shows, and the browser run.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "fake_page.h"

using namespace web_dom_overlay;

namespace {

Color pixel_at(const SDL_Surface* s, int x, int y) {
    const auto* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    Uint32 v = 0;
    std::memcpy(&v, p, s->format->BytesPerPixel);
    Color c;
    SDL_GetRGB(v, s->format, &c.r, &c.g, &c.b);
    return c;
}

// How many pixels of `area` (the whole surface by default) differ from `c`.
int pixels_other_than(const SDL_Surface* s, Color c, std::optional<Rect> area = std::nullopt) {
    const Rect r = area.value_or(Rect{0, 0, s->w, s->h});
    int n = 0;
    for (int y = r.y; y < r.bottom(); ++y)
        for (int x = r.x; x < r.right(); ++x) n += pixel_at(s, x, y) == c ? 0 : 1;
    return n;
}

// The middle of a button, clear of its border, corners and the focus ring: where its label goes.
Rect label_area(const Rect& button) { return button.inflate(-80, -80); }

// The statuses of the session rows written so far, in order.
std::vector<std::string> row_statuses(const std::string& file) {
    std::vector<std::string> out;
    std::istringstream in(file);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        const auto a = line.find(','), b = line.find(',', a + 1);
        out.push_back(line.substr(a + 1, b - a - 1));
    }
    return out;
}

}  // namespace

// [SECTION] Installation and captures

TEST(WebOverlay, InstallsOnlyInTheBrowserBuild) {
    {
        TestGame desktop;
        EXPECT_EQ(&apply_web_dom_overlay(*desktop, BUNDLE_ID), desktop.game.get());
        EXPECT_EQ(desktop->overlay, nullptr);
        EXPECT_EQ(desktop->screens, &desktop->ui_renderer);
    }
    WebGame w;
    BrowserOverlay* installed = installed_overlay(w.g);
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(installed->bundle, "brelix_27");
    EXPECT_EQ(w.g.screens, &installed->screens);
    w.g.step();
    EXPECT_EQ(&apply_web_dom_overlay(w.g, BUNDLE_ID), &w.g);
    EXPECT_EQ(installed_overlay(w.g), installed) << "a second call installs nothing more";
    EXPECT_TRUE(installed->bridge.last_text().has_value());
}

TEST(WebOverlay, ScreenOperationsRecordAndNeverDraw) {
    WebGame w;
    const Color sentinel{1, 2, 3};
    SDL_FillRect(w.g.screen, nullptr, SDL_MapRGB(w.g.screen->format, 1, 2, 3));
    ScreenOps& ops = *w.g.screens;
    OverlayCapture& cap = w.g.overlay_capture;

    ops.draw_menu();
    EXPECT_FALSE(cap.hud || cap.modal || !cap.toast.empty());
    ops.draw_top_bar({"단계 1", "문항 1 / 5"}, std::nullopt, std::nullopt);
    ASSERT_TRUE(cap.hud);
    EXPECT_EQ(cap.hud->left_lines, (std::vector<std::string>{"단계 1", "문항 1 / 5"}));
    EXPECT_EQ(cap.hud->center_line, "");
    EXPECT_TRUE(cap.hud->right_lines.empty());
    ops.draw_top_bar({}, "가운데", std::vector<std::string>{"점수 3"});
    EXPECT_TRUE(cap.hud->left_lines.empty());
    EXPECT_EQ(cap.hud->center_line, "가운데");
    EXPECT_EQ(cap.hud->right_lines, std::vector<std::string>{"점수 3"});
    ops.draw_feedback("맞았습니다.", COLORS.SUCCESS);
    EXPECT_EQ(cap.toast, "맞았습니다.");
    ops.draw_level_complete({"이번 단계 점수 3 / 5"});
    ASSERT_TRUE(cap.modal);
    EXPECT_EQ(cap.modal->modalKicker, "ROUND CLEAR");
    EXPECT_EQ(cap.modal->modalLines, std::vector<std::string>{"이번 단계 점수 3 / 5"});
    ops.draw_game_complete({"전체 점수 9 / 10"});
    EXPECT_EQ(cap.modal->modalKicker, "COMPLETE");
    EXPECT_EQ(cap.modal->modalLines, std::vector<std::string>{"전체 점수 9 / 10"});
    ops.draw_license(120);
    EXPECT_EQ(cap.modal->modalKicker, "GUIDE");
    EXPECT_TRUE(cap.modal->modalLines.empty());

    EXPECT_EQ(pixels_other_than(w.g.screen, sentinel), 0) << "no operation drew on the canvas";
}

TEST(WebOverlay, EachDrawStartsFromAFreshCapture) {
    WebGame w;
    w.reach(GameState::playing);
    w.g.overlay_capture.modal = _capture_license();
    w.g.overlay_capture.toast = "left over";
    w.g.step();
    EXPECT_FALSE(w.g.overlay_capture.modal);
    EXPECT_EQ(w.g.overlay_capture.toast, "");
    EXPECT_TRUE(w.g.overlay_capture.hud);
}

// [SECTION] Page actions

// Every action in every state: the ones that do not fit are consumed and dropped
// without a focus request; the one that fits acts and asks for focus once.
TEST(WebOverlay, ActionTable) {
    struct Case {
        GameState from;
        std::vector<std::string> dropped;
        std::string acting;  // "" when none fits
        GameState to;
    };
    const Case cases[] = {
        {GameState::menu, {"next", "menu", "START", "restart", " start"}, "start", GameState::playing},
        {GameState::playing, {"start", "next", "menu"}, "", GameState::playing},
        {GameState::feedback, {"start", "next", "menu"}, "", GameState::feedback},
        {GameState::level_complete, {"start", "previous"}, "next", GameState::playing},
        {GameState::level_complete, {}, "menu", GameState::menu},
        {GameState::game_complete, {"start", "next"}, "menu", GameState::menu},
        {GameState::license, {"start", "next"}, "menu", GameState::menu},
    };
    for (const Case& c : cases) {
        WebGame w;
        w.reach(c.from);
        for (const std::string& action : c.dropped) {
            w.act(action);
            EXPECT_STREQ(state_name(w.g.state), state_name(c.from)) << action;
        }
        EXPECT_TRUE(w.page.actions.empty()) << "dropped actions are consumed";
        EXPECT_EQ(w.page.focus_calls, 0) << state_name(c.from);
        if (c.acting.empty()) continue;
        w.act(c.acting);
        EXPECT_STREQ(state_name(w.g.state), state_name(c.to)) << c.acting << " in " << state_name(c.from);
        EXPECT_EQ(w.page.focus_calls, 1) << c.acting << " in " << state_name(c.from);
    }
}

TEST(WebOverlay, StartAfterAFinishedGameBeginsANewRun) {
    WebGame w;
    w.reach(GameState::game_complete);
    w.g.total_score = 83;
    w.g.total_trials = 100;
    push_key(SDLK_RETURN);  // the game's own way back to the menu keeps the old fields
    w.g.step();
    ASSERT_EQ(w.g.state, GameState::menu);
    w.g.license_scroll_offset = 6;
    w.g.feedback_timer = 30;
    ASSERT_FALSE(w.g.summary_lines.empty());
    ASSERT_FALSE(w.g.feedback_text.empty());

    w.act("start");
    EXPECT_EQ(w.g.state, GameState::playing);
    const LevelInfo info = w.g.level_manager.get_level_info();
    EXPECT_EQ(info.level, 1);
    EXPECT_EQ(info.question, 1);
    EXPECT_EQ(info.score, 0);
    EXPECT_EQ(w.g.total_score, 0);
    EXPECT_EQ(w.g.total_trials, 0);
    EXPECT_EQ(w.g.license_scroll_offset, 0);
    EXPECT_TRUE(w.g.summary_lines.empty());
    EXPECT_EQ(w.g.feedback_text, "");
    EXPECT_EQ(w.g.feedback_timer, 0);
    EXPECT_TRUE(w.g.session_active) << "a new session is open";
    EXPECT_EQ(w.page.focus_calls, 1);
    EXPECT_NE(w.last_state().find(R"("hudVisible": true)"), std::string::npos);
}

TEST(WebOverlay, NextStartsTheFollowingLevelAndTheRunGoesOn) {
    WebGame w;
    w.reach(GameState::level_complete);
    ASSERT_EQ(w.g.total_trials, 5);
    w.act("next");
    EXPECT_EQ(w.g.state, GameState::playing);
    EXPECT_EQ(w.g.level_manager.current_level, 1);
    EXPECT_EQ(w.g.level_manager.get_level_info().question, 1);
    EXPECT_EQ(w.g.total_score, 4);
    EXPECT_EQ(w.g.total_trials, 5);
    EXPECT_TRUE(w.g.session_active);
    EXPECT_TRUE(row_statuses(w.tg.session_file()).empty()) << "the session carries on";
    answer_current(w.g, true);
    EXPECT_EQ(w.g.total_trials, 6);
}

TEST(WebOverlay, NextDuringFeedbackIsDropped) {
    WebGame w;
    w.reach(GameState::playing);
    for (int i = 0; i < TRIALS_PER_LEVEL - 1; ++i) answer_current(w.g, true), run_out_feedback(w.g);
    answer_current(w.g, true);
    ASSERT_EQ(w.g.state, GameState::feedback);
    w.act("next");
    EXPECT_EQ(w.g.state, GameState::feedback);
    EXPECT_TRUE(w.page.actions.empty());
    run_out_feedback(w.g);
    ASSERT_EQ(w.g.state, GameState::level_complete);
    for (int i = 0; i < 5; ++i) w.g.step();
    EXPECT_EQ(w.g.state, GameState::level_complete) << "the dropped action was not kept";
    EXPECT_EQ(w.page.focus_calls, 0);
    w.act("next");
    EXPECT_EQ(w.g.state, GameState::playing);
    EXPECT_EQ(w.g.level_manager.current_level, 1);
}

TEST(WebOverlay, MenuRecordsStoppedOnlyWhenItEndsARun) {
    struct Case {
        GameState from;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {GameState::level_complete, {"stopped"}},
        {GameState::game_complete, {"completed"}},
        {GameState::license, {}},
    };
    for (const Case& c : cases) {
        WebGame w;
        w.reach(c.from);
        w.g.license_scroll_offset = 9;
        w.act("menu");
        EXPECT_EQ(w.g.state, GameState::menu);
        EXPECT_EQ(row_statuses(w.tg.session_file()), c.rows) << state_name(c.from);
        EXPECT_FALSE(w.g.session_active);
        EXPECT_EQ(w.g.license_scroll_offset, 0);
        EXPECT_TRUE(w.g.summary_lines.empty());
        EXPECT_EQ(w.g.feedback_text, "");
        EXPECT_EQ(w.g.feedback_timer, 0);
    }
}

TEST(WebOverlay, MenuDuringPlayIsIgnoredButEscapeStillWorks) {
    WebGame w;
    w.reach(GameState::playing);
    w.act("menu");
    EXPECT_EQ(w.g.state, GameState::playing);
    EXPECT_TRUE(w.g.session_active);
    push_key(SDLK_ESCAPE);
    w.g.step();
    EXPECT_EQ(w.g.state, GameState::menu);
    EXPECT_EQ(row_statuses(w.tg.session_file()), std::vector<std::string>{"stopped"});
}

TEST(WebOverlay, OneActionPerFrame) {
    WebGame w;
    w.reach(GameState::license);
    w.page.queue("menu");
    w.page.queue("start");
    const int asked = w.page.consume_calls;
    w.g.step();
    EXPECT_EQ(w.g.state, GameState::menu);
    EXPECT_EQ(w.page.actions.size(), 1u);
    w.g.step();
    EXPECT_EQ(w.g.state, GameState::playing);
    EXPECT_EQ(w.page.consume_calls - asked, 2);
    EXPECT_EQ(w.page.focus_calls, 2);
}

TEST(WebOverlay, AFailingFocusRequestDoesNotUndoTheAction) {
    WebGame w;
    w.page.focus_throws = true;
    w.act("start");
    EXPECT_EQ(w.g.state, GameState::playing);
    EXPECT_EQ(w.page.focus_calls, 1);
}

// [SECTION] The canvas

TEST(WebCanvas, ScreensOtherThanPlayShowOnlyTheBackground) {
    for (GameState s : {GameState::menu, GameState::level_complete, GameState::game_complete, GameState::license}) {
        WebGame w;
        w.reach(s);
        w.g.step();
        EXPECT_EQ(pixels_other_than(w.g.screen, COLORS.BACKGROUND), 0) << state_name(s);
    }
    // The desktop draws the same screens, so the check above can see them.
    set_shared_values({1440, 900});
    TestGame desktop;
    desktop->step();
    EXPECT_GT(pixels_other_than(desktop->screen, COLORS.BACKGROUND), 1000) << "the desktop menu";
}

TEST(WebCanvas, PlayShowsButtonsWithoutLabelsAndSendsFourBlocks) {
    WebGame w;
    w.reach(GameState::playing);
    for (int frame = 0; frame < 3; ++frame) {
        w.g.step();
        const Trial& trial = w.g.level_manager.get_current_trial();
        const StatePayload p = _build_payload(w.g);
        ASSERT_EQ(p.contentBlocks.size(), 4u) << "frame " << frame;
        for (std::size_t i = 0; i < 4; ++i) {
            const ContentBlock& b = p.contentBlocks[i];
            const Rect& r = w.g.option_rects[i];
            EXPECT_EQ((Rect{b.x, b.y, b.w, b.h}), r);
            EXPECT_EQ(b.text, trial.options[i]);
            ASSERT_GE(b.extra.size(), 3u);
            EXPECT_EQ(b.extra[2].first, "color");
            EXPECT_EQ(std::get<std::string>(b.extra[2].second), "#333946");
            EXPECT_EQ(pixels_other_than(w.g.screen, COLORS.WHITE, label_area(r)), 0) << "label of option " << i;
        }
    }
    EXPECT_EQ(pixels_other_than(w.g.screen, COLORS.BACKGROUND, Rect{0, 0, SCREEN_WIDTH, w.g.board_rect.y}), 0)
        << "no top bar on the canvas";

    // The desktop's labels land where the check above looks.
    set_capabilities(std::nullopt);
    w.g.step();
    EXPECT_GT(pixels_other_than(w.g.screen, COLORS.WHITE, label_area(w.g.option_rects[0])), 0);
}

TEST(WebCanvas, FeedbackLeavesTheCanvasAsInPlay) {
    WebGame w;
    w.reach(GameState::playing);
    w.g.step();
    const SDL_Surface* s = w.g.screen;
    const std::string before(static_cast<const char*>(s->pixels), std::size_t(s->pitch) * std::size_t(s->h));
    push_key(SDLK_SPACE);  // answers the focused first option: the focus ring stays put
    w.g.step();
    ASSERT_EQ(w.g.state, GameState::feedback);
    ASSERT_GT(w.g.feedback_timer, 0);
    const std::string after(static_cast<const char*>(s->pixels), std::size_t(s->pitch) * std::size_t(s->h));
    EXPECT_TRUE(before == after) << "no feedback banner on the canvas";
    EXPECT_NE(_build_payload(w.g).toastText, "");
}

// [SECTION] The browser run

TEST(WebRun, OneFrameHandlesEventsActionUpdateAndDraw) {
    WebGame w;
    EXPECT_TRUE(web_frame(w.g));
    w.reach(GameState::license);
    w.page.queue("menu");
    push_quit();
    const std::size_t handed = w.page.states.size();
    EXPECT_FALSE(web_frame(w.g)) << "the quit ends the run";
    EXPECT_EQ(w.g.state, GameState::menu) << "the frame still took its action";
    ASSERT_EQ(w.page.states.size(), handed + 1) << "and was still drawn";
    EXPECT_NE(w.last_state().find(R"("menuVisible": true)"), std::string::npos);
}

TEST(WebRun, QuitDuringPlayStopsTheSessionOnce) {
    WebGame w;
    w.reach(GameState::playing);
    push_quit();
    EXPECT_FALSE(web_frame(w.g));
    EXPECT_EQ(row_statuses(w.tg.session_file()), std::vector<std::string>{"stopped"});
    const auto file = w.g.session_logger.file_path();
    finish_web_run(w.tg.game);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0);
    EXPECT_EQ(w.tg.game, nullptr);
    EXPECT_EQ(row_statuses(read_file(file)), std::vector<std::string>{"stopped"}) << "nothing more to finish";
}

TEST(WebRun, FinishingTheRunStopsTheOpenSession) {
    WebGame w;
    w.reach(GameState::feedback);
    const auto file = w.g.session_logger.file_path();
    finish_web_run(w.tg.game);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0);
    EXPECT_EQ(w.tg.game, nullptr);
    EXPECT_EQ(row_statuses(read_file(file)), std::vector<std::string>{"stopped"});
}

TEST(WebRun, StartInstallsTheOverlayAtTheBrowserSize) {
    FakePage page;
    PageScope scope(&page);
    set_shared_values({1100, 740});
    testing::internal::CaptureStdout();
    std::unique_ptr<Game> game = start_web_run();
    testing::internal::GetCapturedStdout();
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(SCREEN_WIDTH, 1440);
    EXPECT_EQ(SCREEN_HEIGHT, 900);
    BrowserOverlay* overlay = installed_overlay(*game);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->bundle, "brelix_27");
    EXPECT_TRUE(web_frame(*game));
    EXPECT_EQ(page.states.size(), 1u);
}

// [SECTION] The pictures arrive after the first frame

// While the pictures are on their way the menu starts no run, by any way in: the
// page's start stays in its queue and acts once they are in; presses on the canvas
// are dropped and never turn into an answer later.
TEST(WebRun, TheMenuHoldsItsStartUntilThePicturesAreIn) {
    WebGame w;
    w.overlay().pictures_pending = true;
    w.page.queue("start");
    push_key(SDLK_SPACE);
    push_click(434, 499);  // where the first option will be
    push_finger(0.3f, 0.6f);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(web_frame(w.g));
    EXPECT_EQ(w.g.state, GameState::menu);
    EXPECT_FALSE(w.g.session_active) << "no session opens before the pictures";
    EXPECT_EQ(w.page.consume_calls, 0);
    ASSERT_EQ(w.page.actions.size(), 1u) << "the start waits in the page's queue";
    EXPECT_NE(w.last_state().find(R"("menuVisible": true)"), std::string::npos) << "the menu is drawn meanwhile";

    w.overlay().pictures_pending = false;
    EXPECT_TRUE(web_frame(w.g));
    EXPECT_EQ(w.g.state, GameState::playing);
    EXPECT_EQ(w.g.level_manager.get_level_info().question, 1);
    EXPECT_EQ(w.page.focus_calls, 1);
    for (int i = 0; i < 3; ++i) web_frame(w.g);
    EXPECT_EQ(w.g.state, GameState::playing) << "no held press became an answer";
    EXPECT_EQ(w.g.total_trials, 0);
}

// Only the start waits: the guide opens from the menu and its action leads back.
TEST(WebRun, OnlyTheStartWaitsForThePictures) {
    WebGame w;
    w.overlay().pictures_pending = true;
    push_key(SDLK_RETURN);
    push_key(SDLK_i);
    web_frame(w.g);
    EXPECT_EQ(w.g.state, GameState::license) << "Return was dropped, I opened the guide";
    w.page.queue("menu");
    web_frame(w.g);
    EXPECT_EQ(w.g.state, GameState::menu);
    EXPECT_FALSE(w.g.session_active);
}

// The browser build carries no font: its renderer holds no fonts and measures line
// heights of 0. The page is told exactly what it is told with fonts, screen by screen.
TEST(WebRun, ThePayloadsNeedNoFont) {
    auto payloads_of_a_run = [](bool fontless) {
        WebGame w;
        if (fontless) {
            UIRenderer& r = w.g.ui_renderer;
            for (TTF_Font** font : {&r.font_large, &r.font_medium, &r.font_small}) {
                TTF_CloseFont(*font);
                *font = nullptr;
            }
            r.large_line = r.medium_line = r.small_line = 0;
        }
        w.g.step();
        w.act("start");
        w.play_level(3);
        w.act("next");
        answer_current(w.g, false);
        w.g.step();
        run_out_feedback(w.g);
        push_key(SDLK_ESCAPE);
        w.g.step();
        w.reach(GameState::license);
        w.act("menu");
        return w.page.states;
    };
    const std::vector<std::string> with_fonts = payloads_of_a_run(false);
    ASSERT_GT(with_fonts.size(), 15u);
    EXPECT_EQ(payloads_of_a_run(true), with_fonts);
}

// [SECTION] Idle frames: when the browser loop may sleep

namespace {
// Runs frames until one is idle (at most `limit`); the number run, or -1.
int frames_until_idle(Game& g, int limit = 200) {
    for (int i = 1; i <= limit; ++i) {
        web_frame(g);
        if (web_frame_idle(g)) return i;
    }
    return -1;
}
}  // namespace

// Every screen that waits for the player comes to rest one frame after it was drawn,
// and the frames after rest change nothing: no state, no payload, no present.
TEST(WebIdle, EveryWaitingScreenComesToRestAndStays) {
    for (GameState s : {GameState::menu, GameState::license, GameState::playing, GameState::level_complete,
                        GameState::game_complete}) {
        SCOPED_TRACE(state_name(s));
        WebGame w;
        w.reach(s);
        const int n = frames_until_idle(w.g);
        EXPECT_TRUE(n == 1 || n == 2) << n << ": at rest from the first frame that draws nothing new";
        const std::vector<std::string> states = w.page.states;
        const long long presented = w.g.frames_presented;
        for (int i = 0; i < 5; ++i) {
            web_frame(w.g);
            EXPECT_TRUE(web_frame_idle(w.g));
        }
        EXPECT_EQ(w.page.states, states);
        EXPECT_EQ(w.g.frames_presented, presented);
        EXPECT_STREQ(state_name(w.g.state), state_name(s));
    }
}

// The feedback counts down every one of its frames awake, though its picture stays.
TEST(WebIdle, TheFeedbackNeverSleeps) {
    WebGame w;
    w.reach(GameState::playing);
    frames_until_idle(w.g);
    answer_current(w.g, true);
    ASSERT_EQ(w.g.state, GameState::feedback);
    int awake = 0;
    while (w.g.state == GameState::feedback && awake < 200) {
        EXPECT_FALSE(web_frame_idle(w.g)) << "frame " << awake;
        web_frame(w.g);
        ++awake;
    }
    EXPECT_EQ(awake + 1, 60) << "the feedback's 60 frames, the answer's own included, all run";
    EXPECT_EQ(w.g.level_manager.get_level_info().question, 2);
    EXPECT_EQ(frames_until_idle(w.g), 1) << "the next question was drawn in the last feedback frame";
}

// What keeps a resting screen awake for one more frame.
TEST(WebIdle, WhatKeepsTheLoopAwake) {
    struct Case {
        const char* what;
        std::function<void(WebGame&)> poke;
        bool then_a_frame;
    };
    const std::vector<Case> cases = {
        {"a page action that does not fit, and is dropped", [](WebGame& w) { w.page.queue("next"); }, true},
        {"an event waiting in the queue", [](WebGame&) { push_key(SDLK_LEFT); }, false},
        {"a key that moved the focus", [](WebGame&) { push_key(SDLK_RIGHT); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WebGame w;
        w.reach(GameState::playing);
        ASSERT_GT(frames_until_idle(w.g), 0);
        c.poke(w);
        if (c.then_a_frame) web_frame(w.g);
        EXPECT_FALSE(web_frame_idle(w.g));
        EXPECT_GT(frames_until_idle(w.g), 0) << "and it comes to rest again";
    }
}

// A page without its UI object never lets the loop rest: the payload it missed is
// handed over as soon as the object is there.
TEST(WebIdle, APageWithoutItsObjectGetsThePayloadOnceItIsThere) {
    WebGame w;
    w.page.ui = false;
    for (int i = 0; i < 5; ++i) {
        web_frame(w.g);
        EXPECT_FALSE(web_frame_idle(w.g));
    }
    EXPECT_TRUE(w.page.states.empty());
    w.page.ui = true;
    web_frame(w.g);
    ASSERT_EQ(w.page.states.size(), 1u);
    EXPECT_NE(w.last_state().find(R"("menuVisible": true)"), std::string::npos);
    EXPECT_TRUE(web_frame_idle(w.g));
}
