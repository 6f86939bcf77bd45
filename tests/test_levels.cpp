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

TEST(Catalogue, FiftyOneDistinctNamesInThreeGroups) {
    const auto all = flattened_catalogue();
    ASSERT_EQ(all.size(), 51u);
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 51u);
    EXPECT_EQ(ITEM_GROUPS[0].items.size(), 16u);
    EXPECT_EQ(ITEM_GROUPS[1].items.size(), 16u);
    EXPECT_EQ(ITEM_GROUPS[2].items.size(), 19u);
    EXPECT_EQ(all.front(), "주전자");
    EXPECT_EQ(all.back(), "된장");
    EXPECT_EQ(group_of("물고기"), "동물");
    EXPECT_EQ(group_of("생선"), "먹을거리");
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
    EXPECT_EQ(TRANSLATIONS.size(), 19u);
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
