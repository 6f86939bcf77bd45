// The values every module shares: screen size, frame rate, palette, type sizes,
// the picture catalogue and the difficulty schedule.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "../shared/types.h"

// [SECTION] Screen and type, fixed once at start-up by init_shared_values().
inline int SCREEN_WIDTH = 1440;
inline int SCREEN_HEIGHT = 900;
inline int FONT_SIZE_LARGE = 67;
inline int FONT_SIZE_MEDIUM = 49;
inline int FONT_SIZE_SMALL = 34;
inline constexpr int FPS = 60;

struct ScreenSize {
    int width = 1440, height = 900;
    friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};
// The logical size for a desktop of the given size.
ScreenSize logical_size_for_desktop(int desktop_width, int desktop_height);
struct FontSizes {
    int large, medium, small;
    friend bool operator==(const FontSizes&, const FontSizes&) = default;
};
FontSizes font_sizes_for_height(int screen_height);
// Sets SCREEN_WIDTH/HEIGHT and the FONT_SIZE_* values from a logical size.
void set_shared_values(ScreenSize size);

// [SECTION] Palette.
struct Palette {
    Color WHITE{255, 255, 255};
    Color BLACK{51, 57, 70};
    Color DARK_GRAY{101, 111, 128};
    Color LIGHT_GRAY{229, 236, 244};
    Color BACKGROUND{247, 250, 245};
    Color PANEL{231, 242, 231};
    Color PANEL_BORDER{150, 184, 152};
    Color SUCCESS{73, 171, 112};
    Color ERROR{215, 95, 95};
    Color ACCENT{255, 190, 92};
    Color HEADER{86, 143, 94};
    Color SOFT_BLUE{214, 235, 216};
};
inline constexpr Palette COLORS{};

// [SECTION] Content counts and catalogue.
inline constexpr int TOTAL_LEVELS = 20;
inline constexpr int TRIALS_PER_LEVEL = 5;
inline constexpr int OPTION_COUNT = 4;

struct ItemGroup {
    std::string name;
    std::vector<std::string> items;
};
extern const std::vector<ItemGroup> ITEM_GROUPS;
// Every picture name (not the groups' names), group after group in table order.
std::vector<std::string> flattened_catalogue();

struct LevelConfig {
    double same_group_ratio = 0.0;
};
LevelConfig get_level_config(int level_index);
