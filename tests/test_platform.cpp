// Logical size and type sizes, platform names, the environment rule, font
// candidates in a temporary base directory, and pointer positions on the desktop.
#include <gtest/gtest.h>

#include <SDL_ttf.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"
#include "platform.h"
#include "platform_utils.h"
#include "platforms/web/web_capabilities.h"

namespace {
const char* const DEJAVU_DIR = "/usr/share/fonts/truetype/dejavu/";

// U+D7A3, the last Hangul syllable: in the shipped font, not in the built-in subset,
// so a font that provides it came from a file.
bool is_shipped_font(TTF_Font* font) { return font && TTF_GlyphIsProvided32(font, 0xD7A3) != 0; }

// Inked pixels when `font` draws `text`.
int ink(TTF_Font* font, const char* text) {
    SDL_Surface* drawn = font ? TTF_RenderUTF8_Blended(font, text, SDL_Color{0, 0, 0, 255}) : nullptr;
    if (!drawn) return 0;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(drawn, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(drawn);
    int n = 0;
    for (int y = 0; y < argb->h; ++y)
        for (int x = 0; x < argb->w; ++x)
            if (static_cast<const Uint32*>(argb->pixels)[y * argb->pitch / 4 + x] >> 24) ++n;
    SDL_FreeSurface(argb);
    return n;
}

// Fontconfig reads FONTCONFIG_FILE on every lookup: a private configuration listing only
// `font_dir` (none when empty) makes the system lookup see exactly what a test puts there.
struct PrivateFontconfig {
    TempDir dir;
    std::optional<std::string> saved;
    explicit PrivateFontconfig(bool with_font_dir = true) {
        if (const char* v = std::getenv("FONTCONFIG_FILE")) saved = v;
        std::filesystem::create_directories(font_dir());
        std::ofstream(dir.path / "fonts.conf")
            << "<?xml version=\"1.0\"?>\n<fontconfig>"
            << (with_font_dir ? "<dir>" + font_dir().string() + "</dir>" : std::string()) << "<cachedir>"
            << (dir.path / "cache").string() << "</cachedir></fontconfig>\n";
        ::setenv("FONTCONFIG_FILE", (dir.path / "fonts.conf").string().c_str(), 1);
    }
    ~PrivateFontconfig() {
        if (saved) ::setenv("FONTCONFIG_FILE", saved->c_str(), 1);
        else ::unsetenv("FONTCONFIG_FILE");
    }
    std::filesystem::path font_dir() const { return dir.path / "fonts"; }
};

struct BaseDir : ::testing::Test {
    TempDir dir;
    // No system fonts: what is not a candidate file is the built-in font.
    PrivateFontconfig no_system_fonts{false};
    void SetUp() override { set_base_dir(dir.path); }
    void TearDown() override { set_base_dir(stage_dir()); }
    void put_font(const std::filesystem::path& rel,
                  const std::filesystem::path& from = stage_dir() / "NotoSansKR-VF.ttf") {
        std::filesystem::create_directories((dir.path / rel).parent_path());
        std::filesystem::copy_file(from, dir.path / rel, std::filesystem::copy_options::overwrite_existing);
    }
    // What the font load_ui_font gives is like, closed again: whether it came from a file,
    // whether it has the glyphs of a Korean text (not boxes), and the ink it draws them with.
    struct Loaded {
        bool from_file;
        bool korean_glyphs;
        int ink;
    };
    static Loaded loaded(int size) {
        TTF_Font* font = load_ui_font(size);
        bool glyphs = font != nullptr;
        for (const char32_t cp : std::u32string(U"화면을 눌러 시작하세요"))
            if (cp != U' ') glyphs = glyphs && TTF_GlyphIsProvided32(font, Uint32(cp));
        const Loaded result{is_shipped_font(font), glyphs, ink(font, "화면을 눌러 시작하세요")};
        if (font) TTF_CloseFont(font);
        return result;
    }
};

std::uint32_t be32(const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint32_t(std::uint8_t(b[at + 3]));
}
void put_be32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = char(v >> (24 - 8 * i));
}

// A font collection (.ttc) of the given font files, in order: each font's bytes follow
// the collection header, its table offsets moved by where it now starts.
void write_collection(const std::vector<std::filesystem::path>& fonts, const std::filesystem::path& out) {
    std::string file = "ttcf";
    file += std::string("\0\1\0\0", 4);
    file += std::string(4 + 4 * fonts.size(), '\0');
    put_be32(file, 8, std::uint32_t(fonts.size()));
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        file.resize((file.size() + 3) / 4 * 4, '\0');
        const std::size_t base = file.size();
        put_be32(file, 12 + 4 * i, std::uint32_t(base));
        std::string font = read_file(fonts[i]);
        const std::size_t tables = (std::size_t(std::uint8_t(font[4])) << 8) | std::uint8_t(font[5]);
        for (std::size_t t = 0; t < tables; ++t)
            put_be32(font, 12 + 16 * t + 8, be32(font, 12 + 16 * t + 8) + std::uint32_t(base));
        file += font;
    }
    std::ofstream(out, std::ios::binary) << file;
}

std::string style_of(const std::optional<platform::SystemFont>& found) {
    if (!found) return "(none)";
    if (!TTF_WasInit()) TTF_Init();
    TTF_Font* font = TTF_OpenFontIndex(found->file.string().c_str(), 20, found->index);
    const char* style = font ? TTF_FontFaceStyleName(font) : nullptr;
    std::string name = style ? style : "(unreadable)";
    if (font) TTF_CloseFont(font);
    return name;
}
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
    set_capabilities(platform::WEB_CAPABILITIES);
    EXPECT_EQ(get_optimal_screen_size(), (ScreenSize{1440, 900}));
    set_capabilities(std::nullopt);
    // SDL's dummy display is 1024 x 768.
    EXPECT_EQ(get_optimal_screen_size(), (ScreenSize{1100, 740}));
}

TEST(Platform, NamesFromIdentifiers) {
    const std::pair<const char*, const char*> cases[] = {
        {"win32", "Windows"}, {"darwin", "macOS"}, {"linux", "Linux"}, {"linux2", "Linux"}, {"freebsd13", "freebsd13"}};
    for (auto [id, name] : cases) EXPECT_EQ(platform_name(id), name);
#if defined(_WIN32)
    EXPECT_EQ(get_platform(), "Windows");
    EXPECT_TRUE(is_windows());
    EXPECT_FALSE(is_linux() || is_macos());
    EXPECT_EQ(get_font_name(), "malgungothic");
#else
    EXPECT_EQ(get_platform(), "Linux");
    EXPECT_TRUE(is_linux());
    EXPECT_FALSE(is_windows() || is_macos());
    EXPECT_EQ(get_font_name(), "notosanscjkkr");
#endif
    EXPECT_EQ(simplify_font_family("Noto Sans CJK KR"), "notosanscjkkr");
}

TEST(Platform, AudioDriverSetOnlyWhenAbsent) {
    const char* saved = std::getenv("SDL_AUDIODRIVER");
    const std::string keep = saved ? saved : "";
    ::unsetenv("SDL_AUDIODRIVER");
    setup_environment();
#if defined(_WIN32)
    // Windows leaves the variable alone (and cannot hold an empty one).
    EXPECT_EQ(std::getenv("SDL_AUDIODRIVER"), nullptr);
    ::setenv("SDL_AUDIODRIVER", "directsound", 1);
    setup_environment();
    EXPECT_STREQ(std::getenv("SDL_AUDIODRIVER"), "directsound");
    if (saved) ::setenv("SDL_AUDIODRIVER", keep.c_str(), 1);
    else ::unsetenv("SDL_AUDIODRIVER");
    return;
#endif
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

// Where kept rows go when the program's own folder is read-only: the user's data folder.
TEST(Platform, UserDataFolderIsTheUsersOwn) {
#if defined(_WIN32)
    // %APPDATA%\Torivel.
    const char* appdata = std::getenv("APPDATA");
    ASSERT_NE(appdata, nullptr);
    const std::filesystem::path dir = platform::user_data_dir();
    EXPECT_EQ(dir, std::filesystem::path(appdata) / "Torivel" / "");
#else
    TempDir home;
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string keep = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", home.path.c_str(), 1);
    const std::filesystem::path dir = platform::user_data_dir();
    if (saved) ::setenv("XDG_DATA_HOME", keep.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(dir, home.path / "Torivel" / "");
#endif
    EXPECT_TRUE(std::filesystem::is_directory(dir));
}

TEST_F(BaseDir, ResourcePathsJoinHangulParts) {
    const auto p = get_resource_path(std::filesystem::path("assets") / "icons" / std::filesystem::u8path("사과.png"));
    const std::string sep = is_windows() ? "\\" : "/";
    EXPECT_EQ(path_to_utf8(p), path_to_utf8(dir.path) + sep + "assets" + sep + "icons" + sep + "사과.png");
}

TEST_F(BaseDir, FontCandidatesInOrder) {
    EXPECT_FALSE(get_font_path().has_value());
    put_font("NotoSansKR-VF.ttf");
    EXPECT_EQ(get_font_path(), dir.path / "NotoSansKR-VF.ttf");
    put_font("malgun.ttf");
    EXPECT_EQ(get_font_path(), dir.path / "malgun.ttf");
    put_font("assets/fonts/malgun.ttf");
    EXPECT_EQ(get_font_path(), dir.path / "assets" / "fonts" / "malgun.ttf");
    const Loaded font = loaded(30);
    EXPECT_TRUE(font.from_file);
    EXPECT_TRUE(font.korean_glyphs);
    EXPECT_GT(font.ink, 0);
}

TEST_F(BaseDir, ADirectoryNamedLikeTheFontStopsTheSearch) {
    put_font("NotoSansKR-VF.ttf");
    std::filesystem::create_directories(dir.path / "assets" / "fonts" / "malgun.ttf");
    EXPECT_EQ(get_font_path(), dir.path / "assets" / "fonts" / "malgun.ttf");
    const Loaded font = loaded(30);
    EXPECT_FALSE(font.from_file) << "the later candidate must not be tried";
    EXPECT_TRUE(font.korean_glyphs);
    EXPECT_GT(font.ink, 0);
}

// A candidate that opens but cannot show Korean is passed over like one that does not
// open: the game's texts still draw, from the built-in font here (no system fonts).
TEST_F(BaseDir, ACandidateThatCannotDrawKoreanIsPassedOver) {
    const std::string shipped = read_file(stage_dir() / "NotoSansKR-VF.ttf");
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut short by one byte", shipped.substr(0, shipped.size() - 1)},
        {"cut to half", shipped.substr(0, shipped.size() / 2)},
        {"empty", ""},
        {"not a font", std::string(4096, 'x')},
        {"a font without Hangul", read_file(std::string(DEJAVU_DIR) + "DejaVuSans.ttf")},
    };
    for (const Case& c : cases) {
        std::filesystem::create_directories(dir.path / "assets" / "fonts");
        std::ofstream(dir.path / "assets" / "fonts" / "malgun.ttf", std::ios::binary | std::ios::trunc) << c.bytes;
        const Loaded font = loaded(40);
        EXPECT_FALSE(font.from_file) << c.what;
        EXPECT_TRUE(font.korean_glyphs) << c.what;
        EXPECT_GT(font.ink, 200) << c.what << ": the game's texts must draw";
    }
}

TEST_F(BaseDir, NoFontFilesStillShowsHangul) {
    TTF_Font* font = load_ui_font(40);
    ASSERT_NE(font, nullptr);
    for (const char* word : {"가", "된", "맞", "\xC2\xB7"})
        EXPECT_NE(TTF_GlyphIsProvided32(font,
                                        [&] {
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

// The system lookup takes the family's regular face, and inside a collection the face
// that holds it.
TEST(SystemFonts, TheRegularFaceOfTheFamily) {
    const auto found = platform::find_system_font("dejavusans");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->file.filename(), "DejaVuSans.ttf");
    EXPECT_EQ(found->index, 0);
    EXPECT_EQ(style_of(found), "Book");
    EXPECT_FALSE(platform::find_system_font("nosuchfamilyanywhere").has_value());
}

#if !defined(_WIN32)
TEST(SystemFonts, TheRegularFaceInsideACollection) {
    PrivateFontconfig fonts;
    const std::string bold = std::string(DEJAVU_DIR) + "DejaVuSans-Bold.ttf",
                      book = std::string(DEJAVU_DIR) + "DejaVuSans.ttf";
    write_collection({bold, book}, fonts.font_dir() / "dejavu-pair.ttc");
    const auto found = platform::find_system_font("dejavusans");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->file, fonts.font_dir() / "dejavu-pair.ttc");
    EXPECT_EQ(found->index, 1);
    EXPECT_EQ(style_of(found), "Book");
}
#else
#define NOGDI
#include <windows.h>

// The Windows font list names a collection's faces in the file's order.
TEST(SystemFonts, TheRegularFaceInsideACollection) {
    TempDir dir;
    const std::string bold = std::string(DEJAVU_DIR) + "DejaVuSans-Bold.ttf",
                      book = std::string(DEJAVU_DIR) + "DejaVuSans.ttf";
    const std::filesystem::path file = dir.path / "torivel-pair.ttc";
    write_collection({bold, book}, file);
    const wchar_t* key = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
    const wchar_t* name = L"Torivel Pair Bold & Torivel Pair (TrueType)";
    const std::wstring data = file.wstring();
    ASSERT_EQ(
        RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, data.c_str(), DWORD((data.size() + 1) * sizeof(wchar_t))),
        ERROR_SUCCESS);
    const auto found = platform::find_system_font("torivelpair");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, key, name);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->file, file);
    EXPECT_EQ(found->index, 1);
    EXPECT_EQ(style_of(found), "Book");
}
#endif
