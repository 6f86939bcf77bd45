// Logical size and type sizes, platform names, the environment rule, font
// candidates in a temporary base directory, and pointer positions on the desktop.
#include <gtest/gtest.h>

#include <SDL_ttf.h>

#include <cstdlib>
#include <fstream>

#include "harness.h"
#include "platform_utils.h"

namespace {
const char* const DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct BaseDir : ::testing::Test {
    TempDir dir;
    void SetUp() override { set_base_dir(dir.path); }
    void TearDown() override { set_base_dir(stage_dir()); }
    void put_font(const std::filesystem::path& rel) {
        std::filesystem::create_directories((dir.path / rel).parent_path());
        std::filesystem::copy_file(DEJAVU, dir.path / rel);
    }
    static std::string family_of(TTF_Font* font) {
        const char* f = font ? TTF_FontFaceFamilyName(font) : nullptr;
        std::string name = f ? f : "";
        if (font) TTF_CloseFont(font);
        return name;
    }
};
}  // namespace

TEST(SharedValues, LogicalSizeAndTypeSizes) {
    struct Case {
        int dw, dh;
        ScreenSize size;
        FontSizes fonts;
    };
    const Case cases[] = {
        {2560, 1440, {1440, 900}, {67, 49, 34}}, {1920, 1080, {1440, 900}, {67, 49, 34}},
        {1600, 900, {1440, 810}, {60, 44, 30}},  {1366, 768, {1306, 740}, {55, 40, 28}},
        {1280, 720, {1220, 740}, {55, 40, 28}},  {1024, 768, {1100, 740}, {55, 40, 28}},
    };
    for (const Case& c : cases) {
        const ScreenSize s = logical_size_for_desktop(c.dw, c.dh);
        EXPECT_EQ(s, c.size) << c.dw << "x" << c.dh;
        EXPECT_EQ(font_sizes_for_height(s.height), c.fonts) << c.dw << "x" << c.dh;
    }
}

TEST(SharedValues, BrowserBuildIsAlways1440By900) {
    set_web_build(true);
    EXPECT_EQ(get_optimal_screen_size(), (ScreenSize{1440, 900}));
    set_web_build(false);
    // SDL's dummy display is 1024 x 768.
    EXPECT_EQ(get_optimal_screen_size(), (ScreenSize{1100, 740}));
}

TEST(Platform, NamesFromIdentifiers) {
    const std::pair<const char*, const char*> cases[] = {
        {"win32", "Windows"}, {"darwin", "macOS"}, {"linux", "Linux"}, {"linux2", "Linux"}, {"freebsd13", "freebsd13"}};
    for (auto [id, name] : cases) EXPECT_EQ(platform_name(id), name);
    EXPECT_EQ(get_platform(), "Linux");
    EXPECT_TRUE(is_linux());
    EXPECT_FALSE(is_windows() || is_macos());
    EXPECT_EQ(get_font_name(), "notosanscjkkr");
    EXPECT_EQ(simplify_font_family("Noto Sans CJK KR"), "notosanscjkkr");
}

TEST(Platform, AudioDriverSetOnlyWhenAbsent) {
    const char* saved = std::getenv("SDL_AUDIODRIVER");
    const std::string keep = saved ? saved : "";
    ::unsetenv("SDL_AUDIODRIVER");
    setup_environment();
    EXPECT_STREQ(std::getenv("SDL_AUDIODRIVER"), "pulseaudio");
    ::setenv("SDL_AUDIODRIVER", "", 1);
    setup_environment();
    EXPECT_STREQ(std::getenv("SDL_AUDIODRIVER"), "");
    ::setenv("SDL_AUDIODRIVER", "alsa", 1);
    setup_environment();
    EXPECT_STREQ(std::getenv("SDL_AUDIODRIVER"), "alsa");
    if (saved) ::setenv("SDL_AUDIODRIVER", keep.c_str(), 1);
    else ::unsetenv("SDL_AUDIODRIVER");
}

TEST_F(BaseDir, ResourcePathsJoinHangulParts) {
    const auto p = get_resource_path(std::filesystem::path("assets") / "icons" / std::filesystem::u8path("사과.png"));
    EXPECT_EQ(p.string(), (dir.path / "assets" / "icons" / "사과.png").string());
}

TEST_F(BaseDir, FontCandidatesInOrder) {
    EXPECT_FALSE(get_font_path().has_value());
    put_font("NotoSansKR-VF.ttf");
    EXPECT_EQ(get_font_path(), dir.path / "NotoSansKR-VF.ttf");
    put_font("malgun.ttf");
    EXPECT_EQ(get_font_path(), dir.path / "malgun.ttf");
    put_font("assets/fonts/malgun.ttf");
    EXPECT_EQ(get_font_path(), dir.path / "assets" / "fonts" / "malgun.ttf");
    EXPECT_EQ(family_of(load_ui_font(30)), "DejaVu Sans");
}

TEST_F(BaseDir, ADirectoryNamedLikeTheFontStopsTheSearch) {
    put_font("NotoSansKR-VF.ttf");
    std::filesystem::create_directories(dir.path / "assets" / "fonts" / "malgun.ttf");
    EXPECT_EQ(get_font_path(), dir.path / "assets" / "fonts" / "malgun.ttf");
    TTF_Font* font = load_ui_font(30);
    ASSERT_NE(font, nullptr);
    EXPECT_NE(family_of(font), "DejaVu Sans") << "the later candidate must not be tried";
}

TEST_F(BaseDir, NoFontFilesStillShowsHangul) {
    TTF_Font* font = load_ui_font(40);
    ASSERT_NE(font, nullptr);
    for (const char* word : {"가", "된", "맞", "\xC2\xB7"})
        EXPECT_NE(TTF_GlyphIsProvided32(font, [&] {
                      Uint32 cp = 0;
                      const auto* s = reinterpret_cast<const unsigned char*>(word);
                      if (s[0] < 0x80) cp = s[0];
                      else if (s[0] < 0xE0) cp = ((s[0] & 0x1F) << 6) | (s[1] & 0x3F);
                      else cp = ((s[0] & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
                      return cp;
                  }()),
                  0)
            << word;
    TTF_CloseFont(font);
}

TEST(PointerPosition, DesktopRules) {
    SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 1440, 900, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.x = 12;
    click.button.y = 34;
    EXPECT_EQ(get_touch_pos(click, screen), (Point{12, 34}));
    struct Case {
        float x, y;
        Point p;
    };
    for (Case c : {Case{0.5f, 0.5f, {720, 450}}, Case{-0.2f, 1.7f, {0, 900}}, Case{0.25f, 0.1f, {360, 90}}}) {
        SDL_Event touch{};
        touch.type = SDL_FINGERDOWN;
        touch.tfinger.x = c.x;
        touch.tfinger.y = c.y;
        EXPECT_EQ(get_touch_pos(touch, screen), c.p);
    }
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    EXPECT_FALSE(get_touch_pos(key, screen).has_value());
    SDL_FreeSurface(screen);
}
