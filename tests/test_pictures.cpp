// The picture cache: scaling, smooth downscale, one attempt per picture, and the shipped pictures.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "harness.h"
#include "pixel_checks.h"
#include "platform_utils.h"
#include "png_check.h"
#include "senior_helpers.h"

namespace {

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

Uint32 argb(int a, int r, int g, int b) { return Uint32(a) << 24 | Uint32(r) << 16 | Uint32(g) << 8 | Uint32(b); }

Surface make_image(int w, int h, const std::function<Uint32(int, int)>& at) {
    Surface s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x] = at(x, y);
    return s;
}

Uint32 at(const SDL_Surface* s, int x, int y) { return static_cast<const Uint32*>(s->pixels)[y * (s->pitch / 4) + x]; }

// A cached picture's pixels are readable while it is locked (it may be run-length encoded).
struct Locked {
    explicit Locked(SDL_Surface* surface) : s(surface) { SDL_LockSurface(s); }
    ~Locked() { SDL_UnlockSurface(s); }
    SDL_Surface* s;
};

// The cache keys on file names, so every picture a test writes gets a name of its own.
std::string unique_name(const std::string& stem) {
    static std::atomic<int> counter{0};
    return stem + "-" + std::to_string(SDL_GetPerformanceCounter()) + "-" + std::to_string(counter++) + ".png";
}

// [SECTION] PNG files written by hand, so that each kind of damage can be made exactly.

std::string be32(std::uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string chunk(const std::string& type, const std::string& data) {
    const std::string body = type + data;
    return be32(std::uint32_t(data.size())) + body +
           be32(png_crc(0, reinterpret_cast<const unsigned char*>(body.data()), body.size()));
}

// A zlib stream of stored (uncompressed) blocks.
std::string zlib_stored(const std::string& raw) {
    std::string out = "\x78\x01";
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
    for (std::size_t at = 0;; at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        out += char(last ? 1 : 0);
        out += char(n & 0xff), out += char(n >> 8), out += char(~n & 0xff), out += char((~n >> 8) & 0xff);
        out += raw.substr(at, n);
        if (last) break;
    }
    return out + be32(b << 16 | a);
}

// A w x h picture: 8-bit RGBA of one colour, or 1-bit grey (cheap to make huge),
// with the ancillary chunks a paint program leaves before the picture data.
std::string png_file(std::uint32_t w, std::uint32_t h, bool one_bit = false) {
    const std::string ihdr = be32(w) + be32(h) + (one_bit ? std::string("\x01\x00", 2) : std::string("\x08\x06", 2)) +
                             std::string(3, '\0');
    std::string row;
    if (one_bit) row.assign((w + 7) / 8, '\x55');
    else
        for (std::uint32_t x = 0; x < w; ++x) row += "\x10\x20\x30\xff";
    std::string raw;
    for (std::uint32_t y = 0; y < h; ++y) raw += '\0' + row;
    std::string chrm;  // the sRGB white point and primaries
    for (std::uint32_t v : {31270u, 32900u, 64000u, 33000u, 30000u, 60000u, 15000u, 6000u}) chrm += be32(v);
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", ihdr) + chunk("gAMA", be32(45455)) + chunk("cHRM", chrm) +
           chunk("IDAT", zlib_stored(raw)) + chunk("IEND", "");
}

// A base directory of our own with an empty assets/icons folder.
struct PictureDir : ::testing::Test {
    TempDir dir;
    std::filesystem::path icons = dir.path / "assets" / "icons";
    void SetUp() override {
        std::filesystem::create_directories(icons);
        set_base_dir(dir.path);
    }
    void TearDown() override { set_base_dir(stage_dir()); }

    std::string write(const std::string& stem, SDL_Surface* image) {
        std::string name = unique_name(stem);
        EXPECT_EQ(IMG_SavePNG(image, (icons / name).string().c_str()), 0) << IMG_GetError();
        return name;
    }
};

}  // namespace

TEST_F(PictureDir, ScalesDownToFitAndNeverUp) {
    struct Case {
        int w, h, want_w, want_h;
    };
    const Case cases[] = {{512, 256, 256, 128}, {257, 100, 256, 99}, {10000, 10, 256, 1},
                          {10, 10000, 1, 256},  {256, 256, 256, 256}, {200, 100, 200, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        EXPECT_EQ(icon_scaled_size(c.w, c.h, 256), std::make_pair(c.want_w, c.want_h));
        const Surface image = make_image(c.w, c.h, [](int x, int y) { return argb(255, x % 256, y % 256, 90); });
        SDL_Surface* icon = load_icon(write("scale", image.get()), 256);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->w, c.want_w);
        EXPECT_EQ(icon->h, c.want_h);
        EXPECT_TRUE(icon->format->Amask != 0) << "transparency lost";
    }
}

TEST_F(PictureDir, KeptSizeKeepsEveryPixel) {
    const Surface image = make_image(200, 100, [](int x, int y) { return argb((x * 7) % 256, x, y, (x + y) % 256); });
    SDL_Surface* icon = load_icon(write("kept", image.get()), 256);
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(icon->format->format, Uint32(SDL_PIXELFORMAT_ARGB8888));
    const Locked locked(icon);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) ASSERT_EQ(at(icon, x, y), at(image.get(), x, y)) << x << "," << y;
}

// A fine pattern averages to its mean instead of picking one of its colours, and a
// transparent neighbour thins a colour out without darkening it.
TEST_F(PictureDir, DownscaleIsSmooth) {
    const Surface checker = make_image(512, 256, [](int x, int y) { return (x + y) % 2 ? argb(255, 255, 255, 255) : argb(255, 0, 0, 0); });
    SDL_Surface* grey = load_icon(write("checker", checker.get()), 256);
    ASSERT_NE(grey, nullptr);
    const Surface stripes = make_image(512, 512, [](int x, int) { return x % 2 ? argb(255, 200, 40, 40) : argb(0, 0, 0, 0); });
    SDL_Surface* thin = load_icon(write("stripes", stripes.get()), 256);
    ASSERT_NE(thin, nullptr);
    const Locked grey_pixels(grey), thin_pixels(thin);
    for (int y = 0; y < 128; y += 7)
        for (int x = 0; x < 256; x += 5) {
            const Uint32 p = at(grey, x, y);
            EXPECT_NEAR(int((p >> 16) & 0xff), 128, 1) << x << "," << y;
            EXPECT_EQ((p >> 24) & 0xff, 255u);
            const Uint32 q = at(thin, x, y);
            EXPECT_NEAR(int(q >> 24), 128, 1);
            EXPECT_EQ(q & 0xffffff, argb(0, 200, 40, 40)) << "colour darkened by transparent pixels";
        }
}

TEST_F(PictureDir, EachPictureAndSizeIsLoadedOnce) {
    const Surface image = make_image(300, 300, [](int x, int) { return argb(255, x % 256, 0, 0); });
    const std::string name = write("once", image.get());
    const std::size_t before = icon_cache_size();
    SDL_Surface* first = load_icon(name, 256);
    EXPECT_EQ(load_icon(name, 256), first);
    EXPECT_EQ(icon_cache_size(), before + 1);
    SDL_Surface* other = load_icon(name, 100);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->w, 100);
    EXPECT_EQ(icon_cache_size(), before + 2);
}

// A picture that failed is not tried again, even once its file has become good.
TEST_F(PictureDir, FailuresAreTriedOnce) {
    const Surface good = make_image(64, 64, [](int, int) { return argb(255, 10, 20, 30); });
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> spoil;
    };
    const Case cases[] = {
        {"missing", [](const std::filesystem::path&) {}},
        {"truncated",
         [&](const std::filesystem::path& p) {
             ASSERT_EQ(IMG_SavePNG(good.get(), p.string().c_str()), 0);
             std::filesystem::resize_file(p, std::filesystem::file_size(p) / 2);
         }},
        {"not a picture", [](const std::filesystem::path& p) { std::ofstream(p) << "no picture here"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = unique_name(c.what);
        c.spoil(icons / name);
        const std::size_t before = icon_cache_size();
        EXPECT_EQ(load_icon(name, 256), nullptr);
        EXPECT_EQ(icon_cache_size(), before + 1);
        ASSERT_EQ(IMG_SavePNG(good.get(), (icons / name).string().c_str()), 0);
        EXPECT_EQ(load_icon(name, 256), nullptr) << "tried a second time";
        EXPECT_EQ(icon_cache_size(), before + 1);
    }
}

TEST_F(PictureDir, AHandMadePictureLoadsQuietly) {
    const std::string name = unique_name("hand-made");
    std::ofstream(icons / name, std::ios::binary) << png_file(64, 48);
    ::testing::internal::CaptureStderr();
    SDL_Surface* icon = load_icon(name, 256);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(icon, nullptr) << IMG_GetError();
    EXPECT_EQ(icon->w, 64);
    EXPECT_EQ(icon->h, 48);
    EXPECT_EQ(at(icon, 10, 10), argb(255, 0x10, 0x20, 0x30));
}

// A damaged or oversized picture gives no picture (the board then shows the
// question), prints nothing, and returns at once. A file cut inside an ancillary
// chunk used to make the system's decoder loop for ever, printing a warning each time.
TEST_F(PictureDir, DamagedAndHugePicturesAreRefusedQuietly) {
    const std::string good = png_file(64, 64);
    const std::size_t idat = good.find("IDAT");
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string flipped = good;
    flipped[idat + 40] = char(flipped[idat + 40] ^ 0x5a);
    std::string garbled = good;
    garbled[good.find("gAMA") + 3] = 'X';
    // Checksums that match over compressed data that does not inflate: only the
    // decoder itself can tell, and it must stay quiet about it.
    const std::string broken_zlib = good.substr(0, idat - 4) + chunk("IDAT", std::string("\x78\x01\x07garbage")) +
                                    chunk("IEND", "");
    const Case cases[] = {
        {"cut inside an ancillary chunk", good.substr(0, 60)},
        {"cut one byte short", good.substr(0, good.size() - 1)},
        {"a changed byte in the picture data", flipped},
        {"a garbled chunk name", garbled},
        {"no end marker", good.substr(0, good.size() - 12)},
        {"compressed data that does not inflate", broken_zlib},
        {"8000 x 8000", png_file(8000, 8000, /*one_bit=*/true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = unique_name("damaged");
        std::ofstream(icons / name, std::ios::binary) << c.bytes;
        const std::size_t before = icon_cache_size();
        ::testing::internal::CaptureStderr();
        SDL_Surface* icon = load_icon(name, 256);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(icon, nullptr);
        EXPECT_EQ(printed, "");
        EXPECT_EQ(icon_cache_size(), before + 1);
    }
}

TEST(PngCheck, TheHeaderAloneRefusesAHugePicture) {
    TempDir dir;
    struct Case {
        std::uint32_t w, h;
        PngCheck check;
    };
    // The limit is on pixels: a long thin strip is fine.
    const Case cases[] = {{10000, 10, PngCheck::sound}, {2048, 2048, PngCheck::sound}, {2049, 2048, PngCheck::too_big},
                          {8000, 8000, PngCheck::too_big}, {0x7fffffff, 2, PngCheck::too_big}};
    for (const Case& c : cases) {
        // Only the header and the end marker: the limit needs nothing more.
        const std::string header = be32(c.w) + be32(c.h) + std::string("\x08\x06\0\0\0", 5);
        const std::string bytes = "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IEND", "");
        std::ofstream(dir.path / "p.png", std::ios::binary | std::ios::trunc) << bytes;
        const PngReport r = check_png_file(dir.path / "p.png");
        EXPECT_EQ(int(r.check), int(c.check)) << c.w << "x" << c.h;
        EXPECT_EQ(r.size.width, c.w);
    }
    std::ofstream(dir.path / "p.png", std::ios::binary | std::ios::trunc) << "GIF89a";
    EXPECT_EQ(int(check_png_file(dir.path / "p.png").check), int(PngCheck::not_png));
    EXPECT_EQ(int(check_png_file(dir.path / "missing.png").check), int(PngCheck::not_png));
}

// Without its picture the board shows the question, and keeps showing it.
TEST_F(PictureDir, BoardShowsTheQuestionWhenThePictureFails) {
    // The first question's real picture comes from the staged assets, so that no
    // failure for it is left in the process-wide cache.
    set_base_dir(stage_dir());
    TestGame tg;
    Game& g = *tg;
    push_key(SDLK_SPACE);
    g.step();
    ASSERT_EQ(g.state, GameState::playing);
    set_base_dir(dir.path);
    const std::string name = unique_name("broken");
    std::ofstream(icons / name) << "\x89PNG\r\n\x1a\n truncated";
    g.level_manager.current_trial->image = name;
    const std::size_t before = icon_cache_size();
    const Trial& trial = g.level_manager.get_current_trial();
    Canvas expected(SCREEN_WIDTH, SCREEN_HEIGHT);
    draw_panel(expected, g.board_rect, COLORS.WHITE, COLORS.PANEL_BORDER, 24, 2);
    draw_wrapped_text(expected, trial.prompt, g.ui_renderer.font_medium, COLORS.BLACK, g.prompt_rect);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        g.step();
        EXPECT_EQ(count_diff(g.screen, expected, g.board_rect), 0);
        EXPECT_EQ(icon_cache_size(), before + 1);
        if (frame == 0) {
            const Surface good = make_image(64, 64, [](int, int) { return argb(255, 10, 20, 30); });
            ASSERT_EQ(IMG_SavePNG(good.get(), (icons / name).string().c_str()), 0);
        }
    }
    // The browser page shows its own text, so the board stays empty there.
    set_web_build(true);
    g.step();
    set_web_build(false);
    EXPECT_EQ(count_not(g.screen, COLORS.WHITE, g.board_rect.inflate(-60, -60)), 0);
}

TEST(ShippedPictures, AllLoadSquareTransparentAndDistinct) {
    const auto names = flattened_catalogue();
    ASSERT_EQ(names.size(), 51u);
    std::set<std::string> seen;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const auto path = stage_dir() / "assets" / "icons" / std::filesystem::u8path(name + ".png");
        Surface raw(IMG_Load(path.string().c_str()));
        ASSERT_TRUE(raw) << IMG_GetError();
        EXPECT_EQ(raw->w, 256);
        EXPECT_EQ(raw->h, 256);
        EXPECT_TRUE(SDL_ISPIXELFORMAT_ALPHA(raw->format->format)) << "no alpha channel";
        Surface image(SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_ARGB8888, 0));
        int transparent = 0, opaque = 0;
        for (int y = 0; y < image->h; ++y)
            for (int x = 0; x < image->w; ++x) {
                const Uint32 a = at(image.get(), x, y) >> 24;
                transparent += a == 0;
                opaque += a == 255;
            }
        EXPECT_GT(transparent, 0) << "no transparent background";
        EXPECT_GT(opaque, 256 * 256 / 50) << "hardly anything drawn";
        std::string pixels(static_cast<const char*>(image->pixels), std::size_t(image->pitch) * std::size_t(image->h));
        EXPECT_TRUE(seen.insert(std::move(pixels)).second) << "same image as another picture";
        SDL_Surface* icon = load_icon(name + ".png", 256);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->w, 256);
    }
}

// The review sheet beside the licences shows every shipped picture 1:1, in
// catalogue order, each on a white board over a label with its name. The
// numbers are the layout contact-sheet.mjs draws.
TEST(ShippedPictures, ContactSheetShowsEachPictureOverItsLabel) {
    constexpr int columns = 8, cell_w = 300, cell_h = 370, margin = 20, top = 90, board = 280;
    constexpr int inset = (cell_w - board) / 2 + (board - 256) / 2;
    const auto names = flattened_catalogue();
    const auto path = stage_dir() / "assets" / "licenses" / "pictures-contact-sheet.png";
    Surface raw(IMG_Load(path.string().c_str()));
    ASSERT_TRUE(raw) << IMG_GetError();
    Surface sheet(SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    const int rows = int(names.size() + columns - 1) / columns;
    ASSERT_EQ(sheet->w, 2 * margin + columns * cell_w);
    ASSERT_EQ(sheet->h, top + rows * cell_h + margin);
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const int x0 = margin + int(i % columns) * cell_w, y0 = top + int(i / columns) * cell_h;
        const auto file = stage_dir() / "assets" / "icons" / std::filesystem::u8path(names[i] + ".png");
        Surface picture_raw(IMG_Load(file.string().c_str()));
        ASSERT_TRUE(picture_raw) << IMG_GetError();
        Surface picture(SDL_ConvertSurfaceFormat(picture_raw.get(), SDL_PIXELFORMAT_ARGB8888, 0));
        // The picture over white, as the board shows it.
        int off = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const Uint32 p = at(picture.get(), x, y), s = at(sheet.get(), x0 + inset + x, y0 + (board - 256) / 2 + y);
                const int a = int(p >> 24);
                for (int shift : {16, 8, 0}) {
                    const int want = (int((p >> shift) & 0xff) * a + 255 * (255 - a) + 127) / 255;
                    if (std::abs(want - int((s >> shift) & 0xff)) > 3) {
                        ++off;
                        break;
                    }
                }
            }
        EXPECT_EQ(off, 0) << "pixels that differ from the shipped picture";
        // The label band under the board carries dark text.
        int ink = 0;
        for (int y = y0 + board; y < y0 + cell_h; ++y)
            for (int x = x0; x < x0 + cell_w; ++x) {
                const Uint32 s = at(sheet.get(), x, y);
                ink += ((s >> 16) & 0xff) < 120 && ((s >> 8) & 0xff) < 120 && (s & 0xff) < 120;
            }
        EXPECT_GT(ink, 300) << "no label";
    }
}
