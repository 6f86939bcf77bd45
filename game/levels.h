// Question generation: the level's five pictures and their four-name options.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "constants.h"

struct Trial {
    std::string answer;
    std::vector<std::string> options;
    int correct_index = -1;
    std::string image;
    std::string prompt;

    Trial(std::string answer, std::vector<std::string> options);
};

// Name of the first group that holds `name`, or "" when none does.
std::string group_of(const std::string& name);

struct LevelInfo {
    int level = 1, question = 1, total_questions = 0, score = 0;
    friend bool operator==(const LevelInfo&, const LevelInfo&) = default;
};

class LevelManager {
public:
    // Seeds from the system's entropy source; tests pass a fixed seed.
    LevelManager();
    explicit LevelManager(std::uint64_t seed);

    int current_level = 0;
    int current_trial_index = 0;
    int score = 0;
    std::vector<Trial> trials;
    std::optional<Trial> current_trial;

    static int get_total_levels() { return TOTAL_LEVELS; }
    void start_level(int level_index);
    Trial make_trial(const std::string& answer, const LevelConfig& config);
    // Only once a level has started; before that it throws rather than read nothing.
    const Trial& get_current_trial() const {
        return current_trial.value();  // NOLINT(bugprone-unchecked-optional-access): checked by value()
    }
    bool check_answer(int option_index);
    bool next_trial();
    bool is_last_level() const { return current_level >= TOTAL_LEVELS - 1; }
    void next_level() { ++current_level; }
    LevelInfo get_level_info() const;

private:
    std::mt19937_64 rng_;
    // `count` distinct names drawn uniformly without replacement, in drawing order.
    std::vector<std::string> sample(std::vector<std::string> pool, std::size_t count);
};
