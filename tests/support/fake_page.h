// A hosting page for native tests: a UI object that can be missing or throw, a
// queue of pending actions, a record of every call, and optional canvas metrics;
// and a browser-build game with the overlay installed on such a page.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"
#include "page_host.h"
#include "platform_utils.h"
#include "platforms/web/web_capabilities.h"
#include "platforms/web/web_dom_overlay.h"

struct FakePage : PageHost {
    // Whether the page has its UI object right now.
    bool ui = true;
    bool lookup_throws = false;
    bool consume_throws = false;
    bool focus_throws = false;
    bool set_state_throws = false;

    // Handed out front first, each once; undefined when empty.
    std::deque<PageValue> actions;
    std::optional<CanvasMetrics> metrics;

    // Every call that reached the UI object, throwing ones included.
    int consume_calls = 0;
    int focus_calls = 0;
    std::vector<std::string> states;

    bool has_game_ui() override {
        if (lookup_throws) throw PageError("reading __vantleGameUi failed");
        return ui;
    }
    PageValue consume_action() override {
        ++consume_calls;
        if (consume_throws) throw PageError("consumeAction threw");
        if (actions.empty()) return {};
        PageValue v = actions.front();
        actions.pop_front();
        return v;
    }
    void focus_canvas() override {
        ++focus_calls;
        if (focus_throws) throw PageError("focusCanvas threw");
    }
    void set_state(const std::string& json) override {
        states.push_back(json);
        if (set_state_throws) throw PageError("setState threw");
    }
    std::optional<CanvasMetrics> canvas_metrics() override { return metrics; }

    void queue(const std::string& action) { actions.push_back(text(action)); }

    static PageValue text(std::string s) {
        PageValue v;
        v.kind = PageValue::Kind::string;
        v.text = std::move(s);
        return v;
    }
    static PageValue null() {
        PageValue v;
        v.kind = PageValue::Kind::null;
        return v;
    }
    static PageValue boolean(bool b) {
        PageValue v;
        v.kind = PageValue::Kind::boolean;
        v.boolean = b;
        return v;
    }
    static PageValue number(double n, std::string text_form = {}) {
        PageValue v;
        v.kind = PageValue::Kind::number;
        v.number = n;
        v.text = std::move(text_form);
        return v;
    }
};

// Installs `page` as the hosting page for one scope, and hands the engine the
// browser's capabilities (or the build's own); both go back to the build's own
// afterwards.
struct PageScope {
    explicit PageScope(PageHost* page, bool web = true) {
        set_capabilities(web ? std::optional(platform::WEB_CAPABILITIES) : std::nullopt);
        set_page_host(page);
    }
    ~PageScope() {
        set_page_host(nullptr);
        set_capabilities(std::nullopt);
    }
    PageScope(const PageScope&) = delete;
    PageScope& operator=(const PageScope&) = delete;
};

// A browser-build game on the dummy driver with the overlay installed and a fake
// page in place, at the browser's 1440 x 900.
struct WebGame {
    struct BrowserSize {
        BrowserSize() { set_shared_values({1440, 900}); }
    } size;
    FakePage page;
    PageScope scope{&page};
    TestGame tg;
    Game& g = *tg;

    WebGame() { apply_web_dom_overlay(g, web_dom_overlay::BUNDLE_ID); }
    BrowserOverlay& overlay() { return *web_dom_overlay::installed_overlay(g); }
    // The text the page received last, "" when none.
    std::string last_state() const { return page.states.empty() ? std::string() : page.states.back(); }
    // One frame with `action` pending on the page.
    void act(const std::string& action) {
        page.queue(action);
        g.step();
    }

    // Plays the current level to its end through the keyboard, `correct` answers first.
    void play_level(int correct) {
        for (int i = 0; i < TRIALS_PER_LEVEL; ++i) {
            answer_current(g, i < correct);
            run_out_feedback(g);
        }
    }
    // Drives the fresh game from the menu into `s` with its own input.
    void reach(GameState s) {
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
                reach(GameState::playing);
                answer_current(g, true);
                break;
            case GameState::level_complete:
                reach(GameState::playing);
                play_level(4);
                break;
            case GameState::game_complete:
                g.start_level(TOTAL_LEVELS - 1);
                play_level(TRIALS_PER_LEVEL);
                break;
        }
        ASSERT_STREQ(state_name(g.state), state_name(s));
    }
};
