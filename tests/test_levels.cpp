// Difficulty schedule, question generation and the level manager's counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "constants.h"
#include "language.h"
#include "levels.h"

TEST(LevelConfig, ScheduleEdges) {
    const std::pair<int, double> cases[] = {{0, 0.0}, {6, 0.0}, {7, 0.5}, {13, 0.5}, {14, 1.0}, {19, 1.0}, {25, 1.0}};
    for (auto [index, ratio] : cases) EXPECT_EQ(get_level_config(index).same_group_ratio, ratio) << index;
}

// The catalogue the game is made with, group by group, in table order: the one test
// that names every picture. Every other test takes the names and their number from
// ITEM_GROUPS, so a new or changed name changes this table and nothing else here.
TEST(Catalogue, EveryNameInItsGroupInTableOrder) {
    const std::pair<const char*, const char*> expected[] = {
        {"생활용품", "주전자"}, {"생활용품", "빗자루"},   {"생활용품", "다리미"}, {"생활용품", "우산"},
        {"생활용품", "안경"},   {"생활용품", "손목시계"}, {"생활용품", "가위"},   {"생활용품", "숟가락"},
        {"생활용품", "부채"},   {"생활용품", "신발"},     {"생활용품", "모자"},   {"생활용품", "열쇠"},
        {"생활용품", "컵"},     {"생활용품", "책"},       {"생활용품", "전화기"}, {"생활용품", "냄비"},
        {"동물", "개"},         {"동물", "고양이"},       {"동물", "소"},         {"동물", "돼지"},
        {"동물", "닭"},         {"동물", "토끼"},         {"동물", "호랑이"},     {"동물", "곰"},
        {"동물", "코끼리"},     {"동물", "원숭이"},       {"동물", "말"},         {"동물", "양"},
        {"동물", "오리"},       {"동물", "참새"},         {"동물", "물고기"},     {"동물", "거북이"},
        {"먹을거리", "사과"},   {"먹을거리", "배"},       {"먹을거리", "수박"},   {"먹을거리", "포도"},
        {"먹을거리", "감"},     {"먹을거리", "당근"},     {"먹을거리", "오이"},   {"먹을거리", "가지"},
        {"먹을거리", "고구마"}, {"먹을거리", "배추"},     {"먹을거리", "무"},     {"먹을거리", "마늘"},
        {"먹을거리", "양파"},   {"먹을거리", "토마토"},   {"먹을거리", "계란"},   {"먹을거리", "생선"},
        {"먹을거리", "두부"},   {"먹을거리", "밥그릇"},   {"먹을거리", "된장"},
    };
    std::vector<std::pair<std::string, std::string>> actual;
    for (const ItemGroup& group : ITEM_GROUPS)
        for (const std::string& item : group.items) actual.emplace_back(group.name, item);
    ASSERT_EQ(actual.size(), std::size(expected));
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].first, expected[i].first) << i;
        EXPECT_EQ(actual[i].second, expected[i].second) << i;
        EXPECT_EQ(group_of(expected[i].second), expected[i].first);
    }
    const auto flat = flattened_catalogue();
    ASSERT_EQ(flat.size(), actual.size());
    for (std::size_t i = 0; i < flat.size(); ++i) EXPECT_EQ(flat[i], actual[i].second) << i;
    EXPECT_EQ(group_of("없는말"), "");
}

// Every level of a generated game, for several seeds: four distinct names with the
// answer once, the schedule's share of same-group wrong options, five distinct answers.
TEST(LevelManager, EveryLevelOfAGameFollowsTheSchedule) {
    for (std::uint64_t seed : {1u, 2u, 3u, 99u}) {
        LevelManager lm(seed);
        for (int level = 0; level < TOTAL_LEVELS; ++level) {
            lm.start_level(level);
            const int expected_same = level <= 6 ? 0 : level <= 13 ? 2 : 3;
            std::set<std::string> answers;
            ASSERT_EQ(lm.trials.size(), 5u);
            for (const Trial& t : lm.trials) {
                answers.insert(t.answer);
                ASSERT_EQ(t.options.size(), 4u);
                EXPECT_EQ(std::set<std::string>(t.options.begin(), t.options.end()).size(), 4u);
                ASSERT_GE(t.correct_index, 0);
                EXPECT_EQ(t.options[std::size_t(t.correct_index)], t.answer);
                EXPECT_EQ(std::count(t.options.begin(), t.options.end(), t.answer), 1);
                EXPECT_EQ(t.image, t.answer + ".png");
                EXPECT_EQ(t.prompt, "이 그림의 이름은 무엇일까요?");
                int same = 0;
                for (const std::string& o : t.options)
                    if (o != t.answer && group_of(o) == group_of(t.answer)) ++same;
                EXPECT_EQ(same, expected_same) << "level " << level << " answer " << t.answer;
            }
            EXPECT_EQ(answers.size(), 5u);
        }
    }
}

TEST(LevelManager, AnswerPositionsAreSpreadOverAllFourButtons) {
    LevelManager lm(5);
    int seen[4] = {};
    for (int i = 0; i < 200; ++i) {
        lm.start_level(i % TOTAL_LEVELS);
        for (const Trial& t : lm.trials) ++seen[t.correct_index];
    }
    for (int n : seen) EXPECT_GT(n, 150);  // 1000 questions: about 250 each
}

TEST(LevelManager, CountersAndEdges) {
    LevelManager lm(11);
    lm.start_level(7);
    LevelInfo info = lm.get_level_info();
    EXPECT_EQ(info.level, 8);
    EXPECT_EQ(info.question, 1);
    EXPECT_EQ(info.total_questions, 5);
    EXPECT_EQ(info.score, 0);

    const Trial first = lm.get_current_trial();
    EXPECT_FALSE(lm.check_answer((first.correct_index + 1) % 4));
    EXPECT_EQ(lm.score, 0);
    EXPECT_TRUE(lm.check_answer(first.correct_index));
    EXPECT_EQ(lm.score, 1);
    EXPECT_EQ(lm.get_current_trial().answer, first.answer);  // checking never moves on

    for (int i = 0; i < 4; ++i) EXPECT_TRUE(lm.next_trial()) << i;
    EXPECT_EQ(lm.get_current_trial().answer, lm.trials[4].answer);
    EXPECT_FALSE(lm.next_trial());
    EXPECT_EQ(lm.get_current_trial().answer, lm.trials[4].answer);
    EXPECT_EQ(lm.get_level_info().question, 6);

    lm.current_level = 18;
    EXPECT_FALSE(lm.is_last_level());
    lm.next_level();
    EXPECT_TRUE(lm.is_last_level());
    lm.start_level(0);
    EXPECT_EQ(lm.score, 0);
    EXPECT_EQ(lm.get_level_info().level, 1);
}

TEST(Texts, LookupAndGuideText) {
    LanguageManager lang;
    EXPECT_EQ(lang.get_text("paper_basis"), PAPER_BASIS);
    EXPECT_EQ(lang.get_text("no_such_key"), "no_such_key");
    EXPECT_EQ(lang.get_current_language(), "ko");
    // The table as the game is made with it, key for key in order: the one place
    // here that spells the table's texts; other tests take them through text_of.
    const std::pair<const char*, std::string> texts[] = {
        {"press_space", "화면을 눌러 시작하세요"},
        {"controls", "그림을 보고 알맞은 이름을 골라 보세요."},
        {"level", "단계"},
        {"question", "문항"},
        {"score", "점수"},
        {"study_hint", "연구 힌트"},
        {"paper_basis", PAPER_BASIS},
        {"pick_answer", "이 그림의 이름은 무엇일까요?"},
        {"study_now", "먼저 이름을 익혀 보세요."},
        {"study_continue", "다 보셨으면 화면을 누르거나 스페이스를 누르세요."},
        {"correct", "맞았습니다."},
        {"wrong", "그림을 다시 한 번 보세요."},
        {"complete", "단계를 마쳤습니다."},
        {"all_complete", "모든 단계를 마쳤습니다."},
        {"next_level", "화면을 누르면 다음 단계로 갑니다."},
        {"menu", "화면을 누르면 처음 화면으로 돌아갑니다."},
        {"press_i", "I: 게임 안내"},
        {"license_title", "게임 안내"},
        {"press_esc", "ESC 또는 화면 터치로 처음 화면으로 돌아갑니다."},
    };
    ASSERT_EQ(TRANSLATIONS.size(), std::size(texts));
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(TRANSLATIONS[i].first, texts[i].first) << i;
        EXPECT_EQ(TRANSLATIONS[i].second, texts[i].second) << texts[i].first;
        EXPECT_EQ(lang.get_text(texts[i].first), texts[i].second) << texts[i].first;
    }
    EXPECT_EQ(std::string(PAPER_BASIS), "이름대기(언어 인출) 훈련 \xC2\xB7 관련 연구를 참고했습니다");

    const std::string guide = LICENSE_TEXT;
    ASSERT_EQ(guide.back(), '\n');
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = guide.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(guide.substr(start, nl - start));
    ASSERT_EQ(lines.size(), 17u);
    for (int empty : {2, 7, 13, 14}) EXPECT_TRUE(lines[std::size_t(empty - 1)].empty()) << empty;
    EXPECT_EQ(lines[16], "자세한 참고 연구는 함께 들어 있는 RESEARCH_BASIS.md 에 적어 두었습니다.");
}
