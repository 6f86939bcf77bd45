// The screen renderer: menu, top bar, feedback banner, summaries and the guide.
#include "ui.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "../shared/senior_helpers.h"
#include "constants.h"
#include "platform_utils.h"

namespace {

// The content item for `text` centred on (cx, cy).
PanelContent centred_content(TTF_Font* font, const std::string& text, int cx, int cy, Color color) {
    const TextSize size = text_size(font, text);
    return {font, text, color, nullptr, cx - size.w / 2, cy - size.h / 2};
}

}  // namespace

UIRenderer::UIRenderer(SDL_Surface* screen_, const LanguageManager& lang_)
    : screen(screen_),
      lang(lang_),
      font_large(load_ui_font(FONT_SIZE_LARGE)),
      font_medium(load_ui_font(FONT_SIZE_MEDIUM)),
      font_small(load_ui_font(FONT_SIZE_SMALL)),
      large_line(font_line_size(font_large)),
      medium_line(font_line_size(font_medium)),
      small_line(font_line_size(font_small)) {}

UIRenderer::~UIRenderer() {
    for (TTF_Font* font : {font_large, font_medium, font_small})
        if (font) TTF_CloseFont(font);
}

Rect UIRenderer::center_text(TTF_Font* font, const std::string& text, int center_y, Color color, Color backdrop) {
    const TextSize size = text_size(font, text);
    const Rect r = Rect::from_center(SCREEN_WIDTH / 2, center_y, size.w, size.h);
    const Rect drawn = draw_text_on(screen, backdrop, font, text, color, r.x, r.y);
    // The rendering decides the rectangle; the measured size only places it.
    return Rect::from_center(SCREEN_WIDTH / 2, center_y, drawn.w, drawn.h);
}

// [SECTION] Menu

void UIRenderer::draw_menu() {
    const int gap = std::max(14, small_line / 2);
    const int title_y = 90 + large_line / 2;
    const int subtitle_y = title_y + large_line / 2 + gap + medium_line / 2;
    const int press_i_y = SCREEN_HEIGHT - 40 - small_line / 2;
    const int controls_y = press_i_y - (small_line + gap);
    const int start_y = controls_y - (small_line / 2 + gap + medium_line / 2);
    const int caption_y = start_y - (medium_line / 2 + 2 * gap + small_line / 2);

    // Everything lies on the plain background the frame was filled with.
    const Color bg = COLORS.BACKGROUND;
    center_text(font_large, lang.get_title(), title_y, COLORS.BLACK, bg);
    center_text(font_medium, lang.get_subtitle(), subtitle_y, COLORS.DARK_GRAY, bg);
    center_text(font_small, lang.get_text("press_i"), press_i_y, COLORS.DARK_GRAY, bg);
    center_text(font_small, lang.get_text("controls"), controls_y, COLORS.DARK_GRAY, bg);
    center_text(font_medium, lang.get_text("press_space"), start_y, COLORS.BLACK, bg);

    const std::string caption = lang.get_text("paper_basis");
    if (caption.empty() || caption == "paper_basis") return;
    const TextSize size = text_size(font_small, caption);
    const Rect panel = Rect::from_center(SCREEN_WIDTH / 2, caption_y, size.w, size.h).inflate(48, 26);
    draw_panel_on(screen, bg, panel, COLORS.WHITE, COLORS.PANEL_BORDER, 16, 2,
                  {centred_content(font_small, caption, SCREEN_WIDTH / 2, caption_y, COLORS.HEADER)});
}

// [SECTION] Top bar and feedback

void UIRenderer::draw_top_bar(const std::vector<std::string>& left_lines, const std::optional<std::string>& center_line,
                              const std::optional<std::vector<std::string>>& right_lines) {
    const int step = small_line + 6;
    const int right_count = right_lines ? int(right_lines->size()) : 0;
    const int rows = std::max({int(left_lines.size()), right_count, 1});
    const int height = top_bar_height(rows);
    std::vector<PanelContent> lines;
    lines.reserve(left_lines.size() + std::size_t(right_count) + 1);
    for (std::size_t i = 0; i < left_lines.size(); ++i)
        lines.push_back({font_small, left_lines[i], COLORS.BLACK, nullptr, 44, 29 + int(i) * step});
    if (right_lines)
        for (std::size_t i = 0; i < right_lines->size(); ++i) {
            const std::string& line = (*right_lines)[i];
            lines.push_back({font_small, line, COLORS.BLACK, nullptr, SCREEN_WIDTH - 44 - text_size(font_small, line).w,
                             29 + int(i) * step});
        }
    if (center_line && !center_line->empty()) {
        // A question too long for the bar in the medium size still fits in the small one.
        TTF_Font* font = text_size(font_medium, *center_line).w > SCREEN_WIDTH - 420 ? font_small : font_medium;
        lines.push_back(centred_content(font, *center_line, SCREEN_WIDTH / 2, 16 + height / 2, COLORS.HEADER));
    }
    // The bar opens the play screen, on the plain background.
    draw_panel_on(screen, COLORS.BACKGROUND, Rect{20, 16, SCREEN_WIDTH - 40, height}, COLORS.WHITE, COLORS.PANEL_BORDER,
                  18, 2, lines);
}

void UIRenderer::draw_feedback(const std::string& text, Color color) {
    const int cy = SCREEN_HEIGHT - medium_line / 2 - 24;
    const TextSize size = text_size(font_medium, text);
    const Rect text_rect = Rect::from_center(SCREEN_WIDTH / 2, cy, size.w, size.h);
    const Rect banner = text_rect.inflate(40, 24);
    draw_panel(screen, banner, COLORS.WHITE, color, 14, 3,
               {{font_medium, text, color, nullptr, text_rect.x, text_rect.y}});
}

// [SECTION] Summaries

void UIRenderer::draw_overlay_summary(const std::string& title, Color title_color,
                                      const std::vector<std::string>& summary_lines, const std::string& footer_key) {
    // The veil lies over the plain background, so it is one colour.
    const Color veil =
        blend_fill_over(screen, Rect{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT}, COLORS.WHITE, 222, COLORS.BACKGROUND);
    const int step = medium_line + 12;
    const int n = int(summary_lines.size());
    const int block = large_line + 20 + step * n;
    const int title_y = SCREEN_HEIGHT / 2 - block / 2 + large_line / 2;
    const int first_y = title_y + large_line / 2 + 20 + medium_line / 2;
    center_text(font_large, title, title_y, title_color, veil);
    for (int i = 0; i < n; ++i)
        center_text(font_medium, summary_lines[std::size_t(i)], first_y + i * step, COLORS.BLACK, veil);
    center_text(font_small, lang.get_text(footer_key), first_y + n * step + small_line, COLORS.DARK_GRAY, veil);
}

void UIRenderer::draw_level_complete(const std::vector<std::string>& summary_lines) {
    draw_overlay_summary(lang.get_text("complete"), COLORS.SUCCESS, summary_lines, "next_level");
}

void UIRenderer::draw_game_complete(const std::vector<std::string>& summary_lines) {
    draw_overlay_summary(lang.get_text("all_complete"), COLORS.SUCCESS, summary_lines, "menu");
}

// [SECTION] Guide

std::vector<std::string> UIRenderer::license_entries() const {
    return wrap_guide_text(lang.get_license_text(), font_small, SCREEN_WIDTH - 96);
}

UIRenderer::LicenseLayout UIRenderer::license_layout() const {
    const TextSize title = text_size(font_large, lang.get_text("license_title"));
    const Rect r = Rect::from_center(SCREEN_WIDTH / 2, 30 + large_line / 2, title.w, title.h);
    return {r.bottom() + 20, SCREEN_HEIGHT - 2 * small_line - 20, small_line + 6};
}

void UIRenderer::draw_license(int scroll_offset) {
    const Color bg = COLORS.BACKGROUND;
    center_text(font_large, lang.get_text("license_title"), 30 + large_line / 2, COLORS.BLACK, bg);
    const LicenseLayout layout = license_layout();
    int y = layout.top - scroll_offset * layout.step;
    for (const std::string& entry : license_entries()) {
        if (layout.top <= y && y <= layout.limit)
            draw_text_on(screen, bg, font_small, entry.empty() ? std::string(" ") : entry, COLORS.BLACK, 48, y);
        y += layout.step;
    }
    center_text(font_small, lang.get_text("press_esc"), SCREEN_HEIGHT - small_line / 2 - 16, COLORS.DARK_GRAY, bg);
}

std::vector<std::string> wrap_guide_text(const std::string& text, TTF_Font* font, int max_width) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;

        const std::size_t first = line.find_first_not_of(" \t\r\f\v");
        if (first == std::string::npos) {
            entries.emplace_back();
            continue;
        }
        if (text_width(font, line) <= max_width) {
            entries.push_back(line);
            continue;
        }
        const std::string indent = line[first] == '-' ? "  " : "";
        std::vector<std::string> words;
        for (std::size_t p = 0; p <= line.size();) {
            std::size_t q = line.find(' ', p);
            if (q == std::string::npos) q = line.size();
            if (q > p) words.push_back(line.substr(p, q - p));
            p = q + 1;
        }
        std::string building = words.front();
        for (std::size_t i = 1; i < words.size(); ++i) {
            std::string candidate = building + " " + words[i];
            if (text_width(font, candidate) > max_width) {
                entries.push_back(std::move(building));
                building = indent + words[i];
            } else {
                building = std::move(candidate);
            }
        }
        entries.push_back(std::move(building));
    }
    return entries;
}
