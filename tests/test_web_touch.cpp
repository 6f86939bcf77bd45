// Touch positions in the browser build: mapped through the page's canvas metrics,
// with the desktop rule as the fallback.
#include <gtest/gtest.h>

#include "fake_page.h"

namespace {

SDL_Event finger(float x, float y) {
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event click(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
}

CanvasMetrics canvas(double left, double top, double width, double height) {
    CanvasMetrics m;
    m.left = left, m.top = top, m.width = width, m.height = height;
    return m;
}

CanvasMetrics with_client(CanvasMetrics m, double x, double y) {
    m.clientX = x, m.clientY = y;
    return m;
}

CanvasMetrics with_viewport(CanvasMetrics m, double w, double h) {
    m.viewportWidth = w, m.viewportHeight = h;
    return m;
}

struct WebTouch : ::testing::Test {
    FakePage page;
    PageScope scope{&page};
    SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 1440, 900, 32, SDL_PIXELFORMAT_RGB888);
    ~WebTouch() override { SDL_FreeSurface(screen); }
};

}  // namespace

TEST_F(WebTouch, ClientPositionMapsThroughTheCanvas) {
    struct Case {
        double cx, cy;
        Point at;
    };
    const Case cases[] = {
        {460, 275, {720, 450}},
        {90, 40, {0, 0}},         // before the canvas: clamped to its corner
        {820, 500, {1440, 900}},  // at its far edge: one past the last pixel
        {280, 162.5, {360, 225}},
    };
    for (const Case& c : cases) {
        page.metrics = with_client(canvas(100, 50, 720, 450), c.cx, c.cy);
        EXPECT_EQ(get_touch_pos(finger(0.9f, 0.9f), screen), std::optional<Point>(c.at)) << c.cx << "," << c.cy;
        EXPECT_EQ(map_web_client_to_screen(screen, c.cx, c.cy), std::optional<Point>(c.at));
    }
}

TEST_F(WebTouch, WithoutAClientPositionTheViewportScalesTheTouch) {
    struct Case {
        CanvasMetrics metrics;
        float x, y;
        Point at;
        const char* what;
    };
    const Case cases[] = {
        {with_viewport(canvas(0, 0, 1280, 720), 1280, 720), 0.25f, 0.5f, {360, 450}, "canvas filling the viewport"},
        {with_viewport(canvas(320, 180, 640, 360), 1280, 720), 0.375f, 0.375f, {360, 225}, "canvas in the middle"},
        {[] {
             CanvasMetrics m = with_viewport(canvas(320, 180, 640, 360), 1280, 720);
             m.clientX = 9999;  // no clientY: the client position is not used
             return m;
         }(),
         0.375f,
         0.375f,
         {360, 225},
         "half a client position"},
    };
    for (const Case& c : cases) {
        page.metrics = c.metrics;
        EXPECT_EQ(get_touch_pos(finger(c.x, c.y), screen), std::optional<Point>(c.at)) << c.what;
    }
}

TEST_F(WebTouch, UnusableMetricsFallBackToTheDesktopRule) {
    struct Case {
        std::optional<CanvasMetrics> metrics;
        const char* what;
    };
    CanvasMetrics no_left = with_viewport(with_client(canvas(0, 0, 720, 450), 100, 100), 1280, 720);
    no_left.left.reset();
    CanvasMetrics no_top = no_left;
    no_top.left = 0;
    no_top.top.reset();
    CanvasMetrics no_height = with_client(canvas(0, 0, 720, 450), 100, 100);
    no_height.height.reset();
    const Case cases[] = {
        {with_viewport(with_client(canvas(0, 0, 0, 450), 100, 100), 1280, 720), "width 0"},
        {with_client(canvas(0, 0, 720, 0), 100, 100), "height 0"},
        {no_left, "no left"},
        {no_top, "no top"},
        {no_height, "no height"},
        {with_viewport(canvas(10, 10, 720, 450), 0, 720), "viewport width 0 and no client position"},
        {std::nullopt, "no metrics object"},
    };
    for (const Case& c : cases) {
        page.metrics = c.metrics;
        EXPECT_EQ(get_touch_pos(finger(0.5f, 0.5f), screen), (std::optional<Point>(Point{720, 450}))) << c.what;
        EXPECT_EQ(get_touch_pos(finger(0.25f, 1.5f), screen), (std::optional<Point>(Point{360, 900}))) << c.what;
    }
}

TEST_F(WebTouch, MetricsAreOnlyReadInTheBrowserBuildAndNeverForClicks) {
    page.metrics = with_viewport(with_client(canvas(100, 50, 720, 450), 460, 275), 1280, 720);
    EXPECT_EQ(get_touch_pos(click(10, 20), screen), (std::optional<Point>(Point{10, 20}))) << "a click";
    set_capabilities(std::nullopt);
    EXPECT_EQ(get_touch_pos(finger(0.1f, 0.2f), screen), (std::optional<Point>(Point{144, 180}))) << "desktop";
    set_capabilities(platform::WEB_CAPABILITIES);
    EXPECT_EQ(get_touch_pos(finger(0.1f, 0.2f), screen), (std::optional<Point>(Point{720, 450}))) << "browser";
}

TEST_F(WebTouch, ATouchOnThePageReachesTheOptionUnderIt) {
    WebGame w;
    w.reach(GameState::playing);
    // The canvas shown at half size at (100, 50): the third option's centre is at
    // client (100 + 434 / 2, 50 + 649 / 2).
    const Rect& third = w.g.option_rects[2];
    w.page.metrics = with_client(canvas(100, 50, 720, 450), 100 + third.centerx() / 2.0, 50 + third.centery() / 2.0);
    const int trials = w.g.total_trials;
    const int focus = w.g.keyboard_focus_index;
    push_finger(0.99f, 0.01f);  // its own coordinates would miss every option
    w.g.step();
    EXPECT_EQ(w.g.state, GameState::feedback);
    EXPECT_EQ(w.g.total_trials, trials + 1);
    EXPECT_EQ(w.g.keyboard_focus_index, focus);
    EXPECT_EQ(w.g.level_manager.get_current_trial().correct_index == 2, w.g.level_manager.score == 1);
}
