// Every text the game shows, and the lookup by key.
#pragma once

#include <string>
#include <utility>
#include <vector>

extern const char* const GAME_TITLE;
extern const char* const GAME_SUBTITLE;
extern const char* const PAPER_BASIS;
extern const char* const LICENSE_TEXT;

using TextTable = std::vector<std::pair<std::string, std::string>>;
extern const TextTable TRANSLATIONS;

// Text of `key` in the shipped table, or the key itself when the table lacks it.
std::string text_of(const std::string& key);

class LanguageManager {
public:
    // The game speaks Korean only; the session log records this.
    std::string current_language = "ko";
    // The table this manager reads; a copy of TRANSLATIONS unless a test swaps it.
    TextTable table = TRANSLATIONS;

    std::string get_text(const std::string& key) const;
    std::string get_current_language() const { return current_language; }
    std::string get_title() const { return GAME_TITLE; }
    std::string get_subtitle() const { return GAME_SUBTITLE; }
    std::string get_license_text() const { return LICENSE_TEXT; }
};
