// Levels of five questions; wrong names come from other groups early on and
// from the answer's own group as the levels rise.
#include "levels.h"

#include <algorithm>
#include <cmath>

#include "language.h"

Trial::Trial(std::string answer_, std::vector<std::string> options_)
    : answer(std::move(answer_)), options(std::move(options_)), image(answer + ".png"), prompt(text_of("pick_answer")) {
    const auto it = std::find(options.begin(), options.end(), answer);
    correct_index = it == options.end() ? -1 : int(it - options.begin());
}

std::string group_of(const std::string& name) {
    for (const ItemGroup& g : ITEM_GROUPS)
        if (std::find(g.items.begin(), g.items.end(), name) != g.items.end()) return g.name;
    return "";
}

LevelManager::LevelManager() : rng_(std::random_device{}() ^ (std::uint64_t(std::random_device{}()) << 32)) {}

LevelManager::LevelManager(std::uint64_t seed) : rng_(seed) {}

std::vector<std::string> LevelManager::sample(std::vector<std::string> pool, std::size_t count) {
    count = std::min(count, pool.size());
    // Partial Fisher-Yates: the first `count` entries become a uniform draw in order.
    for (std::size_t i = 0; i < count; ++i) {
        std::uniform_int_distribution<std::size_t> pick(i, pool.size() - 1);
        std::swap(pool[i], pool[pick(rng_)]);
    }
    pool.resize(count);
    return pool;
}

void LevelManager::start_level(int level_index) {
    current_level = level_index;
    current_trial_index = 0;
    score = 0;
    const LevelConfig config = get_level_config(level_index);
    const std::vector<std::string> answers = sample(flattened_catalogue(), TRIALS_PER_LEVEL);
    trials.clear();
    for (const std::string& answer : answers) trials.push_back(make_trial(answer, config));
    current_trial = trials.front();
}

Trial LevelManager::make_trial(const std::string& answer, const LevelConfig& config) {
    const std::string group = group_of(answer);
    std::vector<std::string> same, other;
    for (const ItemGroup& g : ITEM_GROUPS)
        for (const std::string& name : g.items) {
            if (g.name == group) {
                if (name != answer) same.push_back(name);
            } else {
                other.push_back(name);
            }
        }
    const int wrong_needed = OPTION_COUNT - 1;
    // nearbyint rounds halves to the even neighbour under the default rounding mode.
    const int same_count = std::min(int(same.size()), int(std::nearbyint(wrong_needed * config.same_group_ratio)));
    std::vector<std::string> options = sample(same, std::size_t(same_count));
    const int remaining = wrong_needed - same_count;
    if (remaining > 0) {
        std::erase_if(
            other, [&](const std::string& n) { return std::find(options.begin(), options.end(), n) != options.end(); });
        const std::vector<std::string> more = sample(other, std::size_t(remaining));
        options.insert(options.end(), more.begin(), more.end());
    }
    options.push_back(answer);
    std::shuffle(options.begin(), options.end(), rng_);
    return Trial(answer, std::move(options));
}

bool LevelManager::check_answer(int option_index) {
    const bool correct = current_trial && option_index == current_trial->correct_index;
    if (correct) ++score;
    return correct;
}

bool LevelManager::next_trial() {
    ++current_trial_index;
    if (current_trial_index < int(trials.size())) {
        current_trial = trials[std::size_t(current_trial_index)];
        return true;
    }
    return false;
}

LevelInfo LevelManager::get_level_info() const {
    return {current_level + 1, current_trial_index + 1, int(trials.size()), score};
}
