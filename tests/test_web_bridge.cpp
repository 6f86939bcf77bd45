// The page bridge: when the state text is handed over, and what counts as a page action.
#include <gtest/gtest.h>

#include <functional>

#include "fake_page.h"

using namespace web_dom_overlay;

namespace {

StatePayload payload_with_toast(const std::string& toast) {
    StatePayload p;
    p.hudVisible = true;
    p.toastText = toast;
    return p;
}

struct WebBridge : ::testing::Test {
    FakePage page;
    PageScope scope{&page};
    BrowserOverlayBridge bridge;
};

}  // namespace

TEST_F(WebBridge, WithoutTheUiObjectNothingReachesThePage) {
    struct Case {
        const char* what;
        std::function<void(FakePage&)> arrange;
    };
    const Case cases[] = {
        {"desktop build", [](FakePage&) { set_capabilities(std::nullopt); }},
        {"no UI object", [](FakePage& p) { p.ui = false; }},
        {"lookup throws", [](FakePage& p) { p.lookup_throws = true; }},
        {"no page at all", [](FakePage&) { set_page_host(nullptr); }},
    };
    for (const Case& c : cases) {
        FakePage p;
        set_capabilities(platform::WEB_CAPABILITIES);
        set_page_host(&p);
        p.queue("next");
        c.arrange(p);
        BrowserOverlayBridge b;
        b.sync(payload_with_toast("a"));
        b.focus();
        EXPECT_EQ(b.consume_action(), std::nullopt) << c.what;
        EXPECT_FALSE(b.last_text().has_value()) << c.what;
        EXPECT_TRUE(p.states.empty()) << c.what;
        EXPECT_EQ(p.focus_calls + p.consume_calls, 0) << c.what;
        EXPECT_EQ(p.actions.size(), 1u) << c.what << ": the action stays queued";
    }
    set_page_host(&page);
}

TEST_F(WebBridge, OnlyAChangedTextIsHandedOver) {
    const StatePayload a = payload_with_toast("a"), b = payload_with_toast("b");
    for (const StatePayload* p : {&a, &a, &b, &a, &a}) bridge.sync(*p);
    ASSERT_EQ(page.states.size(), 3u) << "A, A, B, A, A: compared with the one before only";
    EXPECT_EQ(page.states[0], payload_json(a));
    EXPECT_EQ(page.states[1], payload_json(b));
    EXPECT_EQ(page.states[2], payload_json(a));
    EXPECT_EQ(bridge.last_text(), payload_json(a));
}

TEST_F(WebBridge, AThrowingSetStateCountsAsHandedOver) {
    page.set_state_throws = true;
    bridge.sync(payload_with_toast("a"));
    bridge.sync(payload_with_toast("a"));
    EXPECT_EQ(page.states.size(), 1u) << "not retried";
    page.set_state_throws = false;
    bridge.sync(payload_with_toast("a"));
    EXPECT_EQ(page.states.size(), 1u);
    bridge.sync(payload_with_toast("b"));
    ASSERT_EQ(page.states.size(), 2u);
    EXPECT_EQ(page.states[1], payload_json(payload_with_toast("b")));
}

TEST_F(WebBridge, AMissingUiObjectLeavesTheLastTextAlone) {
    bridge.sync(payload_with_toast("a"));
    page.ui = false;
    bridge.sync(payload_with_toast("b"));
    EXPECT_EQ(bridge.last_text(), payload_json(payload_with_toast("a")));
    page.ui = true;  // a replaced UI object gets the payload once it next changes
    bridge.sync(payload_with_toast("a"));
    EXPECT_EQ(page.states.size(), 1u);
    bridge.sync(payload_with_toast("b"));
    EXPECT_EQ(page.states.size(), 2u);
}

TEST_F(WebBridge, ConsumeActionResults) {
    struct Case {
        PageValue value;
        std::optional<std::string> action;
        const char* what;
    };
    const Case cases[] = {
        {PageValue{}, std::nullopt, "undefined"},
        {FakePage::null(), std::nullopt, "null"},
        {FakePage::text(""), std::nullopt, "empty string"},
        {FakePage::boolean(false), std::nullopt, "false"},
        {FakePage::number(0), std::nullopt, "zero"},
        {FakePage::number(-0.0), std::nullopt, "negative zero"},
        {FakePage::text("next"), "next", "a string"},
        {FakePage::text(" menu "), " menu ", "a string is returned unchanged"},
        {FakePage::number(2, "2"), "2", "a number, by its text form"},
        {FakePage::number(1.5), "1.5", "a number without a text form"},
        {FakePage::boolean(true), "true", "true"},
    };
    for (const Case& c : cases) {
        page.actions = {c.value};
        EXPECT_EQ(bridge.consume_action(), c.action) << c.what;
    }
    EXPECT_EQ(page.consume_calls, int(std::size(cases)));
}

TEST_F(WebBridge, ThrowingPageOperationsAreSwallowed) {
    page.consume_throws = true;
    page.focus_throws = true;
    page.queue("start");
    EXPECT_EQ(bridge.consume_action(), std::nullopt);
    EXPECT_NO_THROW(bridge.focus());
    EXPECT_EQ(page.consume_calls, 1);
    EXPECT_EQ(page.focus_calls, 1);
}

// The page installs its UI object late: the first frame after that hands the
// current payload over, since nothing was handed over before.
TEST(WebBridgeGame, UiObjectInstalledAfterSomeFrames) {
    WebGame w;
    w.page.ui = false;
    for (int i = 0; i < 3; ++i) w.g.step();
    EXPECT_TRUE(w.page.states.empty());
    EXPECT_EQ(w.page.consume_calls, 0);
    EXPECT_FALSE(w.overlay().bridge.last_text().has_value());
    w.page.ui = true;
    w.g.step();
    w.g.step();
    ASSERT_EQ(w.page.states.size(), 1u);
    EXPECT_EQ(w.page.states[0], payload_json(_build_payload(w.g)));
    EXPECT_NE(w.page.states[0].find(R"("menuVisible": true)"), std::string::npos);
    EXPECT_EQ(w.page.consume_calls, 2) << "one action asked for per frame";
}
