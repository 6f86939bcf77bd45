// The state payload of each browser frame and its JSON text, byte for byte.
#include <gtest/gtest.h>

#include <functional>

#include "fake_page.h"

using namespace web_dom_overlay;

namespace {

// The frame of the worked example: the third level, its second question, one right
// answer so far, options 우산, 사과, 고양이 and 열쇠 in this order, no banner.
void set_up_worked_example(Game& g) {
    g.start_level(2);
    LevelManager& lm = g.level_manager;
    lm.trials[1] = Trial("우산", {"우산", "사과", "고양이", "열쇠"});
    lm.current_trial_index = 1;
    lm.current_trial = lm.trials[1];
    lm.score = 1;
    g._prepare_trial();
    g.feedback_timer = 0;
}

const std::string WORKED_EXAMPLE =
    R"json({"menuVisible": false, "hudVisible": true, "modalVisible": false, "blockPointer": false, )json"
    R"json("leftLines": ["\ub2e8\uacc4 3", "\ubb38\ud56d 2 / 5"], "rightLines": ["\uc810\uc218 1"], )json"
    R"json("centerLine": "\uc774 \uadf8\ub9bc\uc758 \uc774\ub984\uc740 \ubb34\uc5c7\uc77c\uae4c\uc694?", )json"
    R"json("contentBlocks": [)json"
    R"json({"x": 160, "y": 436, "w": 548, "h": 126, "text": "\uc6b0\uc0b0", "fontSize": 49, "fontWeight": 800, )json"
    R"json("color": "#333946", "paddingX": 14, "paddingY": 8, "lineHeight": 1.15}, )json"
    R"json({"x": 732, "y": 436, "w": 548, "h": 126, "text": "\uc0ac\uacfc", "fontSize": 49, "fontWeight": 800, )json"
    R"json("color": "#333946", "paddingX": 14, "paddingY": 8, "lineHeight": 1.15}, )json"
    R"json({"x": 160, "y": 586, "w": 548, "h": 126, "text": "\uace0\uc591\uc774", "fontSize": 49, )json"
    R"json("fontWeight": 800, "color": "#333946", "paddingX": 14, "paddingY": 8, "lineHeight": 1.15}, )json"
    R"json({"x": 732, "y": 586, "w": 548, "h": 126, "text": "\uc5f4\uc1e0", "fontSize": 49, "fontWeight": 800, )json"
    R"json("color": "#333946", "paddingX": 14, "paddingY": 8, "lineHeight": 1.15}], )json"
    R"json("toastText": "", "modalKicker": "", "modalTitle": "", "modalBody": "", "modalLines": [], )json"
    R"json("primaryAction": "", "primaryLabel": "", "secondaryAction": "", "secondaryLabel": ""})json";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// [SECTION] JSON text form

TEST(WebJson, StringEscapes) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"plain ASCII ~ 09 az", R"("plain ASCII ~ 09 az")"},
        {"단계 3", R"("\ub2e8\uacc4 3")"},
        {"a/b", R"("a/b")"},
        {"say \"hi\" \\ end", R"("say \"hi\" \\ end")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\0\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f\u007f")"},
        {"\xC2\x80\xC3\xA9", R"("\u0080\u00e9")"},  // U+0080, é
        {"\xEF\xBF\xBF", R"("\uffff")"},
        {"\xF0\x9F\x98\x80", R"("\ud83d\ude00")"},  // U+1F600, above U+FFFF
        {"\xF0\x90\x80\x80", R"("\ud800\udc00")"},  // U+10000
        {"\xF4\x8F\xBF\xBF", R"("\udbff\udfff")"},  // U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(json_string(c.in), c.out) << c.out;
}

TEST(WebJson, IllFormedUtf8BecomesReplacementCharacters) {
    struct Case {
        std::string in;
        std::string out;
        const char* what;
    };
    const Case cases[] = {
        {"\x80", R"("\ufffd")", "a lone continuation byte"},
        {"a\xFF"
         "b",
         R"("a\ufffdb")", "a byte that never starts a sequence"},
        {"\xC3", R"("\ufffd")", "a sequence cut off by the end"},
        {"\xC3"
         "A",
         R"("\ufffdA")", "a sequence cut off by ASCII, which survives"},
        {"\xE2\x82x", R"("\ufffdx")", "the start of a longer sequence counts once"},
        {"\xF0\x9F\x98", R"("\ufffd")", "a cut-off four-byte sequence counts once"},
        {"\xC0\xAF", R"("\ufffd\ufffd")", "an overlong slash"},
        {"\xE0\x80\x80", R"("\ufffd\ufffd\ufffd")", "an overlong three-byte form"},
        {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")", "an encoded surrogate"},
        {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")", "above U+10FFFF"},
        {"\xEB\x8B\xA8\x80\xEA\xB3\x84", R"("\ub2e8\ufffd\uacc4")", "a stray byte between syllables"},
    };
    for (const Case& c : cases) EXPECT_EQ(json_string(c.in), c.out) << c.what;
}

TEST(WebJson, RealsInTheirShortestForm) {
    struct Case {
        double in;
        const char* out;
    };
    const Case cases[] = {
        {1.15, "1.15"},     {0.1 + 0.2, "0.30000000000000004"},
        {-2.5, "-2.5"},     {1e-7, "1e-07"},
        {1e21, "1e+21"},    {100.0, "100"},
        {0.5, "0.5"},       {123456.0, "123456"},
        {5e-324, "5e-324"},
    };
    for (const Case& c : cases) EXPECT_EQ(json_real(c.in), c.out);
}

TEST(WebJson, EmptyPayloadKeepsItsMemberOrder) {
    EXPECT_EQ(payload_json(StatePayload{}),
              R"({"menuVisible": false, "hudVisible": false, "modalVisible": false, "blockPointer": false, )"
              R"("leftLines": [], "rightLines": [], "centerLine": "", "contentBlocks": [], "toastText": "", )"
              R"("modalKicker": "", "modalTitle": "", "modalBody": "", "modalLines": [], "primaryAction": "", )"
              R"("primaryLabel": "", "secondaryAction": "", "secondaryLabel": ""})");
}

TEST(WebJson, ContentBlockMembersInTheirGivenOrder) {
    StatePayload p;
    p.contentBlocks.push_back({-3,
                               0,
                               10,
                               20,
                               "x\"y",
                               {{"zIndex", 9007199254740993LL},
                                {"lineHeight", 1.15},
                                {"borderColor", Color{1, 171, 255}},
                                {"bgColor", std::string("#ABC")}}});
    p.contentBlocks.push_back({1, 2, 3, 4, "b", {}});
    const std::string json = payload_json(p);
    EXPECT_NE(json.find(R"("contentBlocks": [{"x": -3, "y": 0, "w": 10, "h": 20, "text": "x\"y", )"
                        R"("zIndex": 9007199254740993, "lineHeight": 1.15, "borderColor": "#01abff", )"
                        R"("bgColor": "#ABC"}, {"x": 1, "y": 2, "w": 3, "h": 4, "text": "b"}], )"),
              std::string::npos)
        << json;
}

TEST(WebJson, TextConversion) {
    EXPECT_EQ(_safe_text(std::optional<std::string>()), "");
    EXPECT_EQ(_safe_text(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(_safe_text(std::string("단계")), "단계");
    EXPECT_EQ(_safe_text(7), "7");
    EXPECT_EQ(_safe_text(-12LL), "-12");
    EXPECT_EQ(_safe_text(1.15), "1.15");
}

// [SECTION] Payload

TEST(WebPayload, WorkedExampleIsHandedOverExactly) {
    WebGame w;
    set_up_worked_example(w.g);
    w.g.step();
    EXPECT_EQ(w.last_state(), WORKED_EXAMPLE);
}

TEST(WebPayload, AnAnswerChangesOnlyTheToastAndTheScore) {
    struct Case {
        bool correct;
        const char* toast_key;
        int score;
    };
    const Case cases[] = {{true, "correct", 2}, {false, "wrong", 1}};
    for (const Case& c : cases) {
        WebGame w;
        set_up_worked_example(w.g);
        w.g.step();
        answer_current(w.g, c.correct);
        ASSERT_EQ(w.g.state, GameState::feedback);
        const std::string score = text_of("score") + " " + std::to_string(c.score);
        std::string expected =
            replaced(WORKED_EXAMPLE, R"("toastText": "")", R"("toastText": )" + json_string(text_of(c.toast_key)));
        expected =
            replaced(expected, R"("rightLines": ["\uc810\uc218 1"])", R"("rightLines": [)" + json_string(score) + "]");
        EXPECT_EQ(w.last_state(), expected) << c.correct;
    }
}

TEST(WebPayload, ByState) {
    struct Case {
        GameState state;
        bool menu, hud, modal, block;
        std::size_t left, right, blocks;
        std::string center, toast, kicker, primary, secondary;
        std::vector<std::string> lines;
    };
    const std::string pick = text_of("pick_answer");
    const std::string right = text_of("correct");
    const Case cases[] = {
        {GameState::menu, true, false, false, true, 0, 0, 0, "", "", "", "", "", {}},
        {GameState::playing, false, true, false, false, 2, 1, 4, pick, "", "", "", "", {}},
        {GameState::feedback, false, true, false, false, 2, 1, 4, pick, right, "", "", "", {}},
        {GameState::level_complete,
         false,
         false,
         true,
         true,
         0,
         0,
         0,
         "",
         "",
         "ROUND CLEAR",
         "next",
         "menu",
         {"이번 단계 점수 4 / 5"}},
        {GameState::game_complete,
         false,
         false,
         true,
         true,
         0,
         0,
         0,
         "",
         "",
         "COMPLETE",
         "menu",
         "",
         {"전체 점수 5 / 5"}},
        {GameState::license, false, false, true, true, 0, 0, 0, "", "", "GUIDE", "menu", "", {}},
    };
    for (const Case& c : cases) {
        WebGame w;
        w.reach(c.state);
        w.g.step();
        SCOPED_TRACE(state_name(c.state));
        const StatePayload p = _build_payload(w.g);
        EXPECT_EQ(w.last_state(), payload_json(p)) << "the page got this frame's payload";
        EXPECT_EQ(p.menuVisible, c.menu);
        EXPECT_EQ(p.hudVisible, c.hud);
        EXPECT_EQ(p.modalVisible, c.modal);
        EXPECT_EQ(p.blockPointer, c.block);
        EXPECT_EQ(p.leftLines.size(), c.left);
        EXPECT_EQ(p.rightLines.size(), c.right);
        EXPECT_EQ(p.centerLine, c.center);
        EXPECT_EQ(p.contentBlocks.size(), c.blocks);
        EXPECT_EQ(p.toastText, c.toast);
        EXPECT_EQ(p.modalKicker, c.kicker);
        EXPECT_EQ(p.primaryAction, c.primary);
        EXPECT_EQ(p.secondaryAction, c.secondary);
        EXPECT_EQ(p.modalLines, c.lines);
        if (!c.modal) {
            EXPECT_EQ(p.modalTitle + p.modalBody + p.primaryLabel + p.secondaryLabel, "");
        }
        if (c.state == GameState::game_complete) {
            EXPECT_EQ(p.secondaryLabel, "");
        }
    }
}

TEST(WebPayload, PlayingWithABannerStillRunningShowsItsToast) {
    WebGame w;
    w.reach(GameState::playing);
    w.g.feedback_text = text_of("correct");
    w.g.feedback_timer = 10;
    w.g.step();
    EXPECT_EQ(_build_payload(w.g).toastText, text_of("correct"));
    w.g.feedback_timer = 0;
    w.g.step();
    EXPECT_EQ(_build_payload(w.g).toastText, "");
}

TEST(WebPayload, DialogsCarryTheirTexts) {
    const ModalRecord level = _capture_level_complete({"이번 단계 점수 4 / 5"});
    const ModalRecord final_ = _capture_game_complete({"전체 점수 83 / 100"});
    const ModalRecord guide = _capture_license();
    const std::vector<std::vector<std::string>> got = {
        {level.modalKicker, level.modalTitle, level.modalBody, level.primaryAction, level.primaryLabel,
         level.secondaryAction, level.secondaryLabel},
        {final_.modalKicker, final_.modalTitle, final_.modalBody, final_.primaryAction, final_.primaryLabel,
         final_.secondaryAction, final_.secondaryLabel},
        {guide.modalKicker, guide.modalTitle, guide.modalBody, guide.primaryAction, guide.primaryLabel,
         guide.secondaryAction, guide.secondaryLabel},
    };
    const std::vector<std::vector<std::string>> want = {
        {"ROUND CLEAR", "단계를 마쳤습니다", "다음 단계 버튼이나 스페이스바로 계속 진행할 수 있습니다.", "next",
         "다음 단계", "menu", "메인으로"},
        {"COMPLETE", "모든 단계를 마쳤습니다", "메인으로 돌아가면 다시 처음부터 시작할 수 있습니다.", "menu",
         "메인으로", "", ""},
        {"GUIDE", "게임 안내", "메인으로 돌아가기 버튼이나 Esc 키로 빠져나올 수 있습니다.", "menu", "메인으로", "", ""},
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(level.modalLines, std::vector<std::string>{"이번 단계 점수 4 / 5"});
    EXPECT_EQ(final_.modalLines, std::vector<std::string>{"전체 점수 83 / 100"});
    EXPECT_TRUE(guide.modalLines.empty());
}

// Rules that hold whatever the frame captured: the state supplies a missing dialog,
// and only an active state passes on blocks and toast.
TEST(WebPayload, BareCaptureRules) {
    WebGame w;
    w.g.start_level(0);
    w.g._web_content_blocks.push_back({1, 2, 3, 4, "stale", {}});
    struct Case {
        GameState state;
        const char* kicker;
        bool hud;
        std::size_t blocks;
    };
    const Case cases[] = {
        {GameState::menu, "", false, 0},
        {GameState::playing, "", true, 1},
        {GameState::feedback, "", true, 1},
        {GameState::level_complete, "ROUND CLEAR", false, 0},
        {GameState::game_complete, "COMPLETE", false, 0},
        {GameState::license, "GUIDE", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(state_name(c.state));
        w.g.state = c.state;
        w.g.overlay_capture = OverlayCapture{};
        w.g.overlay_capture.toast = "toast";
        const StatePayload p = _build_payload(w.g);
        EXPECT_EQ(p.modalKicker, c.kicker);
        EXPECT_EQ(p.modalVisible, *c.kicker != '\0');
        EXPECT_TRUE(p.modalLines.empty());
        EXPECT_EQ(p.hudVisible, c.hud) << "an active frame shows the HUD without a HUD record";
        EXPECT_TRUE(p.leftLines.empty() && p.rightLines.empty() && p.centerLine.empty());
        EXPECT_EQ(p.contentBlocks.size(), c.blocks);
        EXPECT_EQ(p.toastText, c.hud ? "toast" : "");
    }
    // A dialog the frame captured wins over the state's own.
    w.g.state = GameState::level_complete;
    w.g.overlay_capture.modal = _capture_level_complete({"이번 단계 점수 2 / 5"});
    EXPECT_EQ(_build_payload(w.g).modalLines, std::vector<std::string>{"이번 단계 점수 2 / 5"});
}

TEST(WebPayload, GuideScrollLeavesThePayloadAlone) {
    WebGame w;
    w.reach(GameState::license);
    const std::size_t before = w.page.states.size();
    push_wheel(-4);
    w.g.step();
    w.g.step();
    EXPECT_EQ(w.g.license_scroll_offset, 4);
    EXPECT_EQ(w.page.states.size(), before);
}
