// What the Windows build depends on, tested on every build: the Windows font list
// (regular face of a family), files in folders with Hangul names and spaces, and
// appending that cuts a failed write back. Under wine the same tests run against
// the Windows calls, and the registry lookup is tested with a per-user entry.
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <fstream>

#include "choice_engine.h"
#include "file_append.h"
#include "harness.h"
#include "platform.h"
#include "platform_utils.h"
#include "platforms/windows/windows_font_list.h"
#include "shared_session_logger.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
fs::path u8(const char* s) { return fs::u8path(s); }

void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << "x";
}
}  // namespace

TEST(WindowsFontList, FacesOfAnEntry) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"Malgun Gothic (TrueType)", {"Malgun Gothic"}},
        {"Malgun Gothic Bold (TrueType)", {"Malgun Gothic Bold"}},
        {"Batang & BatangChe & Gungsuh & GungsuhChe (TrueType)", {"Batang", "BatangChe", "Gungsuh", "GungsuhChe"}},
        {"  Noto Sans KR Regular (OpenType) ", {"Noto Sans KR Regular"}},
        {"Courier 10,12,15", {"Courier 10,12,15"}},
        {"(TrueType)", {}},
    };
    for (const auto& [name, faces] : cases) EXPECT_EQ(font_entry_faces(name), faces) << name;
}

// A family with several faces, listed bold first, in a machine folder and a user folder.
struct FontListFixture : ::testing::Test {
    TempDir dir;
    fs::path machine = dir.path / "Windows" / "Fonts";
    fs::path user = dir.path / u8("사용자 폴더") / "Fonts";
    std::vector<FontListEntry> entries = {
        {"Malgun Gothic Bold (TrueType)", "malgunbd.ttf"},
        {"Malgun Gothic Semilight (TrueType)", "malgunsl.ttf"},
        {"Malgun Gothic (TrueType)", "malgun.ttf"},
        {"Batang & BatangChe & Gungsuh & GungsuhChe (TrueType)", "batang.ttc"},
        {"Gulim Italic (TrueType)", "gulimi.ttf"},
        {"Gulim (TrueType)", "gulim.fon"},
        {"Nanum Gothic Regular (TrueType)", "NanumGothic.TTF"},
        {"Nanum Gothic Bold (TrueType)", "NanumGothicBold.ttf"},
        {"Gone Sans (TrueType)", "gone.ttf"},
        {"Gone Sans (TrueType)", "gonesans.ttf"},
    };
    void SetUp() override {
        for (const char* f : {"malgunbd.ttf", "malgunsl.ttf", "malgun.ttf", "batang.ttc", "gulimi.ttf", "gulim.fon"})
            touch(machine / f);
        for (const char* f : {"NanumGothic.TTF", "NanumGothicBold.ttf", "gonesans.ttf"}) touch(user / f);
    }
};

TEST_F(FontListFixture, PicksTheRegularFace) {
    const std::vector<fs::path> dirs = {machine, user};
    struct Case {
        const char* family;
        std::optional<fs::path> file;
        long index = 0;
    };
    const Case cases[] = {
        {"malgungothic", machine / "malgun.ttf"},  // not the bold or semilight file listed before it
        {"malgungothicbold", machine / "malgunbd.ttf"},
        {"batang", machine / "batang.ttc", 0},  // the faces of a collection, by their place
        {"gungsuh", machine / "batang.ttc", 2},
        {"nanumgothic", user / "NanumGothic.TTF"},  // "Regular" in the name, found in the user's folder
        {"gulim", std::nullopt},                    // only an italic and a bitmap font
        {"gonesans", user / "gonesans.ttf"},        // the first entry's file is missing
        {"notosanscjkkr", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto found = pick_regular_font(entries, dirs, c.family);
        EXPECT_EQ(found ? std::optional<fs::path>(found->file) : std::nullopt, c.file) << c.family;
        if (found) {
            EXPECT_EQ(found->index, c.index) << c.family;
        }
    }
}

TEST_F(FontListFixture, FullPathsAndFolderOrder) {
    const fs::path own = dir.path / u8("내 글꼴") / "malgun.ttf";
    touch(own);
    auto file_of = [](const std::optional<platform::SystemFont>& f) {
        return f ? std::optional<fs::path>(f->file) : std::nullopt;
    };
    std::vector<FontListEntry> per_user = {{"Malgun Gothic (TrueType)", path_to_utf8(own)}};
    EXPECT_EQ(file_of(pick_regular_font(per_user, {}, "malgungothic")), own);
    // A file name is looked for in the folders in order.
    touch(user / "malgun.ttf");
    EXPECT_EQ(file_of(pick_regular_font(entries, {user, machine}, "malgungothic")), user / "malgun.ttf");
    EXPECT_EQ(file_of(pick_regular_font(entries, {}, "malgungothic")), std::nullopt);
}

// Everything the program reads and writes, under a base directory like "바탕 화면\토리벨".
struct HangulBaseDir : ::testing::Test {
    TempDir dir;
    fs::path base = dir.path / u8("바탕 화면") / u8("토리벨");
    void SetUp() override {
        fs::create_directories(base / "assets" / "icons");
        set_base_dir(base);
    }
    void TearDown() override { set_base_dir(stage_dir()); }
};

TEST_F(HangulBaseDir, FontPictureAndSessionFile) {
    fs::create_directories(base / "assets" / "fonts");
    fs::copy_file(stage_dir() / "NotoSansKR-VF.ttf", base / "assets" / "fonts" / "malgun.ttf");
    TTF_Font* font = load_ui_font(30);
    ASSERT_NE(font, nullptr);
    // U+D7A3 is in the shipped font and not in the built-in subset: the file was read.
    EXPECT_NE(TTF_GlyphIsProvided32(font, 0xD7A3), 0);
    TTF_CloseFont(font);

    const std::string name = "사과 " + std::to_string(SDL_GetPerformanceCounter()) + ".png";
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormat(0, 40, 30, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(image, nullptr, 0xff336699);
    ASSERT_EQ(IMG_SavePNG(image, path_to_utf8(base / "assets" / "icons" / fs::u8path(name)).c_str()), 0);
    SDL_FreeSurface(image);
    SDL_Surface* icon = load_icon(name, 256);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->w, 40);

    FakeClock clock;
    SessionLogger logger("brelix_27_picture_naming", get_resource_path("session_logs"), clock.fn());
    for (int round = 0; round < 2; ++round) {
        logger.start("ko");
        logger.increment("correct_actions");
        logger.finish("stopped");
    }
    const std::string text = read_file(base / "session_logs" / "brelix_27_picture_naming_sessions.csv");
    EXPECT_EQ(text.rfind(std::string(SessionLogger::HEADER) + "\r\n", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
    EXPECT_TRUE(logger.pending_rows().empty());
}

TEST_F(HangulBaseDir, AppendCutsBackToWhatWasThere) {
    const fs::path file = base / u8("기록 파일.csv");
    std::ofstream(file, std::ios::binary) << "header\r\nrow 1\r\n";
    std::FILE* f = file_append::open(file);
    ASSERT_NE(f, nullptr);
    // Before anything is written the stream may report position 0: the length must
    // come from the file, or a cut would empty it.
    EXPECT_EQ(file_append::end_offset(f), 15);
    ASSERT_EQ(std::fwrite("row 2, cut", 1, 10, f), 10u);
    ASSERT_EQ(std::fflush(f), 0);
    EXPECT_TRUE(file_append::sync(f));
    EXPECT_TRUE(file_append::cut_out(fileno(f), 15, 10));
    ASSERT_EQ(std::fclose(f), 0);
    EXPECT_EQ(read_file(file), "header\r\nrow 1\r\n");
    f = file_append::open(file);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite("row 2\r\n", 1, 7, f), 7u);
    std::fclose(f);
    EXPECT_EQ(read_file(file), "header\r\nrow 1\r\nrow 2\r\n");
}

// Two handles on one file, as two copies of the game have: while one holds the
// lock the other cannot take it, nor wait for it past its patience, and taking back the first one's bytes keeps what
// the other appended after them (a writer that did not ask for the lock).
TEST_F(HangulBaseDir, CutOutKeepsWhatAnotherHandleAppended) {
    const fs::path file = base / u8("기록 파일.csv");
    const std::string before = "header\r\nrow 1\r\n";
    struct Case {
        std::size_t other;  // bytes another handle appends after ours
    };
    // Past one chunk of the move as well.
    for (const Case c : {Case{7}, Case{200000}}) {
        SCOPED_TRACE(c.other);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << before;
        std::FILE* mine = file_append::open(file);
        std::FILE* other = file_append::open(file);
        ASSERT_NE(mine, nullptr);
        ASSERT_NE(other, nullptr);
        ASSERT_EQ(file_append::lock(fileno(mine), 0ms), file_append::Lock::held);
        EXPECT_EQ(file_append::lock(fileno(other), 0ms), file_append::Lock::busy);
        // A wait for it ends, still busy, once its patience has passed.
        EXPECT_EQ(file_append::lock(fileno(other), 30ms), file_append::Lock::busy);
        ASSERT_EQ(std::fwrite("row 2, cut", 1, 10, mine), 10u);
        ASSERT_EQ(std::fflush(mine), 0);
        std::string theirs(c.other - 2, 'o');
        theirs += "\r\n";
        ASSERT_EQ(std::fwrite(theirs.data(), 1, theirs.size(), other), theirs.size());
        ASSERT_EQ(std::fflush(other), 0);
        EXPECT_TRUE(file_append::cut_out(fileno(mine), 15, 10));
        file_append::unlock(fileno(mine));
        EXPECT_EQ(file_append::lock(fileno(other), 0ms), file_append::Lock::held);
        file_append::unlock(fileno(other));
        ASSERT_EQ(std::fclose(mine), 0);
        ASSERT_EQ(std::fclose(other), 0);
        EXPECT_TRUE(read_file(file) == before + theirs) << read_file(file).size() << " bytes";
    }
}

// The session file locked through another handle, as another program locks it:
// finish keeps the row instead of waiting, the retry writes it once the lock is
// free, and at exit, with the user-folder file locked too, the row is appended to
// that file past its lock.
TEST_F(HangulBaseDir, ALockedSessionFileKeepsTheRowAndTheExitWritesItPastTheLock) {
    FakeClock clock;
    const fs::path logs = base / "session_logs", users = base / u8("사용자") / "session_logs";
    const fs::path file = logs / "brelix_27_picture_naming_sessions.csv";
    const fs::path users_file = users / "brelix_27_picture_naming_sessions.csv";
    SessionLogger logger("brelix_27_picture_naming", logs, clock.fn());
    fs::create_directories(logs);
    fs::create_directories(users);
    std::FILE* holder = file_append::open(file);
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(file_append::lock(fileno(holder), 0ms), file_append::Lock::held);
    logger.start();
    logger.finish("stopped");
    EXPECT_EQ(logger.pending_rows().size(), 1u);
    EXPECT_EQ(read_file(file), "");
    file_append::unlock(fileno(holder));
    clock.advance(SessionLogger::RETRY_INTERVAL);
    EXPECT_TRUE(logger.retry_pending());
    const std::string header = std::string(SessionLogger::HEADER) + "\r\n";
    EXPECT_EQ(read_file(file).rfind(header + "brelix_27_picture_naming,stopped,", 0), 0u) << read_file(file);

    std::FILE* users_holder = file_append::open(users_file);
    ASSERT_NE(users_holder, nullptr);
    ASSERT_EQ(file_append::lock(fileno(holder), 0ms), file_append::Lock::held);
    ASSERT_EQ(file_append::lock(fileno(users_holder), 0ms), file_append::Lock::held);
    const std::string before = read_file(file);
    logger.start();
    logger.finish("completed");
    EXPECT_TRUE(logger.flush_at_exit([&] { return std::filesystem::path(users); }));
    EXPECT_EQ(read_file(file), before);
    EXPECT_EQ(read_file(users_file).rfind(header + "brelix_27_picture_naming,completed,", 0), 0u)
        << read_file(users_file);
    std::fclose(users_holder);
    std::fclose(holder);
}

#if defined(_WIN32)
#define NOGDI
#include <windows.h>

namespace {
const char* const DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const DEJAVU_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

std::string face_style(const fs::path& file) {
    TTF_Font* font = TTF_OpenFont(path_to_utf8(file).c_str(), 20);
    const char* style = font ? TTF_FontFaceStyleName(font) : nullptr;
    std::string out = style ? style : "";
    if (font) TTF_CloseFont(font);
    return out;
}
}  // namespace

// The registry lookup itself: a per-user font entry of a family with a bold face
// listed first, the files in a folder with a Hangul name.
TEST(WindowsFontRegistry, PerUserEntryGivesTheRegularFace) {
    TempDir dir;
    const fs::path fonts = dir.path / u8("글꼴 모음");
    fs::create_directories(fonts);
    fs::copy_file(DEJAVU_BOLD, fonts / "torivelfixture-bold.ttf");
    fs::copy_file(DEJAVU, fonts / u8("토리벨 보통.ttf"));
    const wchar_t* key = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
    const std::pair<std::wstring, fs::path> values[] = {
        {L"Torivel Fixture Bold (TrueType)", fonts / "torivelfixture-bold.ttf"},
        {L"Torivel Fixture (TrueType)", fonts / u8("토리벨 보통.ttf")},
    };
    for (const auto& [name, file] : values) {
        const std::wstring data = file.wstring();
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, name.c_str(), REG_SZ, data.c_str(),
                                  DWORD((data.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    const auto found = platform::find_system_font("torivelfixture");
    const auto bold = platform::find_system_font("torivelfixturebold");
    for (const auto& [name, file] : values) RegDeleteKeyValueW(HKEY_CURRENT_USER, key, name.c_str());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->file, fonts / u8("토리벨 보통.ttf"));
    EXPECT_EQ(face_style(found->file), "Book");
    ASSERT_TRUE(bold.has_value());
    EXPECT_EQ(face_style(bold->file), "Bold");
    EXPECT_FALSE(platform::find_system_font("torivelnosuchfamily").has_value());
}
#endif
