// The screen renderer: menu, top bar, feedback banner, summaries and guide.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "../shared/types.h"
#include "constants.h"
#include "language.h"

// The six screen operations. The desktop draws them (UIRenderer); the browser
// build records them for the hosting page instead.
class ScreenOps {
public:
    virtual ~ScreenOps() = default;
    virtual void draw_menu() = 0;
    virtual void draw_top_bar(const std::vector<std::string>& left_lines, const std::optional<std::string>& center_line,
                              const std::optional<std::vector<std::string>>& right_lines) = 0;
    virtual void draw_feedback(const std::string& text, Color color) = 0;
    virtual void draw_level_complete(const std::vector<std::string>& summary_lines) = 0;
    virtual void draw_game_complete(const std::vector<std::string>& summary_lines) = 0;
    virtual void draw_license(int scroll_offset = 0) = 0;
};

class UIRenderer : public ScreenOps {
public:
    UIRenderer(SDL_Surface* screen, const LanguageManager& lang);
    ~UIRenderer() override;
    UIRenderer(const UIRenderer&) = delete;
    UIRenderer& operator=(const UIRenderer&) = delete;

    SDL_Surface* screen;  // the window's drawing surface; the game refreshes it each frame
    const LanguageManager& lang;
    TTF_Font* font_large = nullptr;
    TTF_Font* font_medium = nullptr;
    TTF_Font* font_small = nullptr;
    int large_line = 0, medium_line = 0, small_line = 0;

    // Height of the top bar with `rows` lines on its taller side.
    int top_bar_height(int rows) const { return std::max(medium_line + 34, (small_line + 6) * std::max(rows, 1) + 26); }

    // Draws `text` centred across the screen at `center_y`; what lies under it is plain
    // `backdrop`, the colour the screen was filled with.
    Rect center_text(TTF_Font* font, const std::string& text, int center_y, Color color,
                     Color backdrop = COLORS.BACKGROUND);
    void draw_menu() override;
    void draw_top_bar(const std::vector<std::string>& left_lines, const std::optional<std::string>& center_line,
                      const std::optional<std::vector<std::string>>& right_lines) override;
    void draw_feedback(const std::string& text, Color color) override;
    void draw_overlay_summary(const std::string& title, Color title_color,
                              const std::vector<std::string>& summary_lines, const std::string& footer_key);
    void draw_level_complete(const std::vector<std::string>& summary_lines) override;
    void draw_game_complete(const std::vector<std::string>& summary_lines) override;
    void draw_license(int scroll_offset = 0) override;

    // The guide text cut into the entries the guide screen draws, one per line step.
    std::vector<std::string> license_entries() const;
    // Guide layout: top of the text area, bottom limit and line step.
    struct LicenseLayout {
        int top = 0, limit = 0, step = 0;
    };
    LicenseLayout license_layout() const;
};

// The guide's entry wrapping, on its own so that it can be checked with any text and width.
std::vector<std::string> wrap_guide_text(const std::string& text, TTF_Font* font, int max_width);
