// Shared values: logical size rule, type sizes, catalogue, difficulty schedule.
#include "constants.h"

#include <algorithm>

ScreenSize logical_size_for_desktop(int desktop_width, int desktop_height) {
    return {std::min(1440, std::max(1100, desktop_width - 60)), std::min(900, std::max(740, desktop_height - 90))};
}

FontSizes font_sizes_for_height(int h) {
    return {std::max(52, int(h * 0.075)), std::max(38, int(h * 0.055)), std::max(28, int(h * 0.038))};
}

void set_shared_values(ScreenSize size) {
    SCREEN_WIDTH = size.width;
    SCREEN_HEIGHT = size.height;
    const FontSizes f = font_sizes_for_height(size.height);
    FONT_SIZE_LARGE = f.large;
    FONT_SIZE_MEDIUM = f.medium;
    FONT_SIZE_SMALL = f.small;
}

const std::vector<ItemGroup> ITEM_GROUPS = {
    {"생활용품",
     {"주전자", "빗자루", "다리미", "우산", "안경", "손목시계", "가위", "숟가락", "부채", "신발", "모자", "열쇠", "컵",
      "책", "전화기", "냄비"}},
    {"동물",
     {"개", "고양이", "소", "돼지", "닭", "토끼", "호랑이", "곰", "코끼리", "원숭이", "말", "양", "오리", "참새",
      "물고기", "거북이"}},
    {"먹을거리",
     {"사과", "배", "수박", "포도", "감", "당근", "오이", "가지", "고구마", "배추", "무", "마늘", "양파", "토마토",
      "계란", "생선", "두부", "밥그릇", "된장"}},
};

std::vector<std::string> flattened_catalogue() {
    std::vector<std::string> all;
    for (const ItemGroup& g : ITEM_GROUPS) all.insert(all.end(), g.items.begin(), g.items.end());
    return all;
}

LevelConfig get_level_config(int level_index) {
    if (level_index <= 6) return {0.0};
    if (level_index <= 13) return {0.5};
    return {1.0};
}
