// The picture cache: scaling, smooth downscale, one attempt per picture, and the shipped pictures.
#include <SDL_image.h>
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include "harness.h"
#include "pixel_checks.h"
#include "platform_utils.h"
#include "platforms/web/web_capabilities.h"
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

std::string be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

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
    const std::string ihdr =
        be32(w) + be32(h) + (one_bit ? std::string("\x01\x00", 2) : std::string("\x08\x06", 2)) + std::string(3, '\0');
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

// [SECTION] PNG files of every kind a camera or paint program writes, compressed, so
// that a full-size phone photo costs little to make.

// A zlib stream with the fixed codes, literals and runs of one repeated byte only:
// enough for the long runs of zeros that the Sub filter makes of flat areas. Fed runs,
// so that a full-size photo costs its runs, not its 36 million bytes.
class RunDeflater {
public:
    RunDeflater() { put(1, 1), put(1, 2); }  // the last block, fixed codes
    void add(const std::string& raw) {
        const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
        for (std::size_t i = 0, j; i < raw.size(); i = j) {
            for (j = i + 1; j < raw.size() && p[j] == p[i];) ++j;
            add_run(p[i], j - i);
        }
    }
    void add_run(unsigned char v, std::size_t count) {
        if (count == 0) return;
        const std::uint64_t n = count, m = 65521;
        b_ = std::uint32_t((b_ + n % m * a_ + std::uint64_t(v) * (n * (n + 1) / 2 % m)) % m);
        a_ = std::uint32_t((a_ + n % m * v) % m);
        literal(v);
        std::size_t left = count - 1;
        for (; left >= 258; left -= 258) code(0xc5, 8), code(0, 5);  // length 258 (code 285), distance 1
        for (std::size_t len; left >= 3; left -= len) {
            len = std::min<std::size_t>(left, 10);
            code(std::uint32_t(len - 2), 7), code(0, 5);  // lengths 3 to 10 (codes 257 to 264), distance 1
        }
        for (; left > 0; --left) literal(v);
    }
    std::string finish() {
        code(0, 7);  // end of block
        if (count_) out_ += char(bits_);
        return "\x78\x01" + out_ + be32(b_ << 16 | a_);
    }

private:
    void put(std::uint32_t value, int n) {  // value's low n bits, low bit first
        for (int i = 0; i < n; ++i) {
            bits_ |= ((value >> i) & 1u) << count_;
            if (++count_ == 8) out_ += char(bits_), bits_ = 0, count_ = 0;
        }
    }
    void code(std::uint32_t c, int n) {  // a Huffman code, high bit first
        for (int i = n - 1; i >= 0; --i) put((c >> i) & 1u, 1);
    }
    void literal(unsigned v) { v < 144 ? code(0x30 + v, 8) : code(0x190 + v - 144, 9); }
    std::string out_;
    std::uint32_t bits_ = 0, a_ = 1, b_ = 0;
    int count_ = 0;
};

struct Rgba {
    std::uint8_t r, g, b, a;
    bool operator<(const Rgba& o) const { return std::tie(r, g, b, a) < std::tie(o.r, o.g, o.b, o.a); }
};

struct PngKind {
    const char* what;
    int colour_type;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    int depth;        // 8 or 16 (palette: 8)
    bool interlaced;
};

// A w x h PNG of `kind` showing `at`; grey kinds take the red channel as the grey.
std::string encode_png(const PngKind& kind, std::uint32_t w, std::uint32_t h, const std::function<Rgba(int, int)>& at) {
    const int channels = kind.colour_type == 2 ? 3 : kind.colour_type == 4 ? 2 : kind.colour_type == 6 ? 4 : 1;
    const int bpp = channels * kind.depth / 8;
    std::map<Rgba, int> palette;
    std::string plte, trns;
    auto samples = [&](Rgba p, std::string& row) {
        const std::uint8_t v[4] = {p.r, kind.colour_type == 4 ? p.a : p.g, p.b, p.a};
        if (kind.colour_type == 3) {
            auto [it, added] = palette.emplace(p, int(palette.size()));
            if (added) plte += std::string{char(p.r), char(p.g), char(p.b)}, trns += char(p.a);
            row += char(it->second);
            return;
        }
        for (int i = 0; i < channels; ++i) {
            row += char(v[i]);
            if (kind.depth == 16) row += char(v[i]);
        }
    };
    // Adam7's passes, or the whole picture as one pass.
    struct Pass {
        int x0, y0, dx, dy;
    };
    std::vector<Pass> passes = {{0, 0, 1, 1}};
    if (kind.interlaced)
        passes = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    RunDeflater idat;
    for (const Pass& pass : passes) {
        if (pass.x0 >= int(w) || pass.y0 >= int(h)) continue;
        for (int y = pass.y0; y < int(h); y += pass.dy) {
            std::string row;
            for (int x = pass.x0; x < int(w); x += pass.dx) samples(at(x, y), row);
            std::string sub = '\1' + row;  // the Sub filter: each byte less the one a pixel before
            const char* in = row.data();
            char* out = sub.data() + 1;
            for (std::size_t i = std::size_t(bpp); i < row.size(); ++i) out[i] = char(in[i] - in[i - std::size_t(bpp)]);
            idat.add(sub);
        }
    }
    const std::string ihdr = be32(w) + be32(h) + char(kind.depth) + char(kind.colour_type) + std::string(2, '\0') +
                             char(kind.interlaced ? 1 : 0);
    std::string file = "\x89PNG\r\n\x1a\n" + chunk("IHDR", ihdr);
    if (kind.colour_type == 3) {
        file += chunk("PLTE", plte);
        if (trns.find_first_not_of('\xff') != std::string::npos) file += chunk("tRNS", trns);
    }
    return file + chunk("IDAT", idat.finish()) + chunk("IEND", "");
}

// A 4032 x 3024 phone photo, opaque RGB: a dark red disc on a sky-blue ground.
constexpr int PHOTO_W = 4032, PHOTO_H = 3024, DISC_RADIUS = 1200;
constexpr Rgba SKY{90, 150, 210, 255}, DISC{160, 30, 40, 255};
const std::string& phone_photo() {
    static const std::string bytes = [] {
        RunDeflater idat;
        // Each row Sub-filtered: the first pixel, then zeros but where the colour changes.
        auto step = [&](Rgba from, Rgba to) {
            idat.add_run(std::uint8_t(to.r - from.r), 1), idat.add_run(std::uint8_t(to.g - from.g), 1);
            idat.add_run(std::uint8_t(to.b - from.b), 1);
        };
        for (int y = 0; y < PHOTO_H; ++y) {
            idat.add_run(1, 1);
            step({0, 0, 0, 0}, SKY);
            const int dy = y - PHOTO_H / 2;
            if (std::abs(dy) > DISC_RADIUS) {
                idat.add_run(0, std::size_t(PHOTO_W - 1) * 3);
                continue;
            }
            const int half = int(std::sqrt(double(DISC_RADIUS) * DISC_RADIUS - double(dy) * dy));
            const int x0 = PHOTO_W / 2 - half, x1 = PHOTO_W / 2 + half + 1;  // the disc's pixels on this row
            idat.add_run(0, std::size_t(x0 - 1) * 3);
            step(SKY, DISC);
            idat.add_run(0, std::size_t(x1 - x0 - 1) * 3);
            step(DISC, SKY);
            idat.add_run(0, std::size_t(PHOTO_W - x1 - 1) * 3);
        }
        const std::string ihdr = be32(PHOTO_W) + be32(PHOTO_H) + std::string("\x08\x02\0\0\0", 5);
        return "\x89PNG\r\n\x1a\n" + chunk("IHDR", ihdr) + chunk("IDAT", idat.finish()) + chunk("IEND", "");
    }();
    return bytes;
}

// A w x h QOI picture of one colour: a format SDL_image knows besides PNG.
std::string qoi_file(std::uint32_t w, std::uint32_t h) {
    std::string out = "qoif" + be32(w) + be32(h) + "\x04" + std::string(1, '\0') + "\xfe\xc8\x50\x28";
    for (std::uint64_t left = std::uint64_t(w) * h - 1; left > 0;) {
        const std::uint64_t run = std::min<std::uint64_t>(62, left);
        out += char(0xc0 | (run - 1));
        left -= run;
    }
    return out + std::string(7, '\0') + "\x01";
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
    const Case cases[] = {{512, 256, 256, 128}, {257, 100, 256, 99},  {10000, 10, 256, 1},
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
    const Surface checker =
        make_image(512, 256, [](int x, int y) { return (x + y) % 2 ? argb(255, 255, 255, 255) : argb(255, 0, 0, 0); });
    SDL_Surface* grey = load_icon(write("checker", checker.get()), 256);
    ASSERT_NE(grey, nullptr);
    const Surface stripes =
        make_image(512, 512, [](int x, int) { return x % 2 ? argb(255, 200, 40, 40) : argb(0, 0, 0, 0); });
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
    const std::string broken_zlib =
        good.substr(0, idat - 4) + chunk("IDAT", std::string("\x78\x01\x07garbage")) + chunk("IEND", "");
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

// Whatever kind of PNG a phone, a scanner or a paint program writes loads with its
// colours and transparency, kept at its size or scaled down.
TEST_F(PictureDir, EveryKindOfPngLoads) {
    struct Case {
        PngKind kind;
        bool transparent;  // the bottom-right quarter is clear
    };
    const Case cases[] = {
        {{"RGB", 2, 8, false}, false},
        {{"RGB, 16 bits", 2, 16, false}, false},
        {{"RGBA", 6, 8, false}, true},
        {{"RGBA, 16 bits", 6, 16, false}, true},
        {{"palette", 3, 8, false}, false},
        {{"palette with a clear colour", 3, 8, false}, true},
        {{"grey", 0, 8, false}, false},
        {{"grey, 16 bits", 0, 16, false}, false},
        {{"grey and alpha", 4, 8, false}, true},
        {{"interlaced RGB", 2, 8, true}, false},
        {{"interlaced palette", 3, 8, true}, true},
        {{"interlaced RGBA, 16 bits", 6, 16, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.what);
        const bool grey = c.kind.colour_type == 0 || c.kind.colour_type == 4;
        const Rgba left = grey ? Rgba{200, 200, 200, 255} : Rgba{200, 60, 20, 255};
        const Rgba right = grey ? Rgba{20, 20, 20, 255} : Rgba{20, 90, 220, 255};
        const std::string name = unique_name(c.kind.what);
        std::ofstream(icons / name, std::ios::binary) << encode_png(c.kind, 96, 64, [&](int x, int y) {
            if (c.transparent && x >= 48 && y >= 32) return Rgba{0, 0, 0, 0};
            return x < 48 ? left : right;
        });
        for (int max_size : {256, 48}) {
            SCOPED_TRACE(max_size);
            ::testing::internal::CaptureStderr();
            SDL_Surface* icon = load_icon(name, max_size);
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
            ASSERT_NE(icon, nullptr) << IMG_GetError();
            const int w = max_size == 256 ? 96 : 48, h = max_size == 256 ? 64 : 32;
            ASSERT_EQ(icon->w, w);
            ASSERT_EQ(icon->h, h);
            const Locked locked(icon);
            EXPECT_EQ(at(icon, 2, 2), argb(255, left.r, left.g, left.b));
            EXPECT_EQ(at(icon, w - 3, 2), argb(255, right.r, right.g, right.b));
            if (c.transparent) EXPECT_EQ(at(icon, w - 3, h - 3) >> 24, 0u);
            else EXPECT_EQ(at(icon, w - 3, h - 3), argb(255, right.r, right.g, right.b));
        }
    }
}

// Only PNG is decoded. The decoders of other formats take the size a header claims
// on trust: 19 bytes claiming 30000 x 30000 took 2.6 GB and over a second.
TEST_F(PictureDir, OtherFormatsAreRefusedUndecoded) {
    const Surface small = make_image(16, 16, [](int, int) { return argb(255, 200, 80, 40); });
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> write;
    };
    const Case cases[] = {
        {"a PNM header claiming 30000 x 30000",
         [](const std::filesystem::path& p) { std::ofstream(p, std::ios::binary) << "P6\n30000 30000\n255\n"; }},
        {"QOI", [](const std::filesystem::path& p) { std::ofstream(p, std::ios::binary) << qoi_file(16, 16); }},
        {"BMP", [&](const std::filesystem::path& p) { ASSERT_EQ(SDL_SaveBMP(small.get(), p.string().c_str()), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = unique_name("other-format");
        c.write(icons / name);
        const std::size_t before = icon_cache_size();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(load_icon(name, 256), nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(icon_cache_size(), before + 1);
    }
}

#if !defined(_WIN32)
// A FIFO under a picture's name has no writer, and opening it to read waits for one.
TEST_F(PictureDir, AFifoUnderAPicturesNameDoesNotHoldTheGame) {
    const std::string name = unique_name("사과");
    const std::string fifo = (icons / name).string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto loading = std::async(std::launch::async, [&] { return load_icon(name, 256); });
    const bool returned = loading.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Should the load hang, a writer that comes and goes lets each open through.
    for (int i = 0; i < 200 && loading.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready; ++i) {
        const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (w >= 0) ::close(w);
    }
    ASSERT_EQ(loading.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "still held";
    EXPECT_TRUE(returned) << "the load waited on the FIFO";
    EXPECT_EQ(loading.get(), nullptr);
}
#endif

// A family's own photo in place of a picture: a 12-megapixel phone photo loads, and
// is scaled down smoothly, keeping its shape.
TEST_F(PictureDir, APhonePhotoIsScaledDownSmoothly) {
    const std::string name = unique_name("photo");
    std::ofstream(icons / name, std::ios::binary) << phone_photo();
    SDL_Surface* icon = load_icon(name, 256);
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(icon->w, 256);
    ASSERT_EQ(icon->h, 192);
    const Locked locked(icon);
    // The disc is 2400 pixels across: 152.4 on the board, the same both ways.
    auto in_disc = [](Uint32 p) { return (p & 0xff) < (SKY.b + DISC.b) / 2; };
    int across = 0, down = 0, blended = 0;
    for (int x = 0; x < 256; ++x) {
        across += in_disc(at(icon, x, 96));
        const int red = int((at(icon, x, 96) >> 16) & 0xff);
        blended += red > SKY.r + 5 && red < DISC.r - 5;
    }
    for (int y = 0; y < 192; ++y) down += in_disc(at(icon, 128, y));
    EXPECT_NEAR(across, 152, 2);
    EXPECT_NEAR(down, 152, 2);
    EXPECT_GT(blended, 0) << "edges not smoothed";
    EXPECT_EQ(at(icon, 3, 3), argb(255, SKY.r, SKY.g, SKY.b));
    EXPECT_EQ(at(icon, 128, 96), argb(255, DISC.r, DISC.g, DISC.b));
}

// On the board: the photo drawn scaled and centred, and for a picture in another
// format, the question.
TEST_F(PictureDir, TheBoardShowsAPhotoScaledAndTheQuestionForAnotherFormat) {
    set_base_dir(stage_dir());
    TestGame tg;
    Game& g = *tg;
    push_key(SDLK_SPACE);
    g.step();
    ASSERT_EQ(g.state, GameState::playing);
    set_base_dir(dir.path);
    const std::string photo = unique_name("개");
    std::ofstream(icons / path_from_utf8(photo.c_str()), std::ios::binary) << phone_photo();
    g.level_manager.current_trial->image = photo;
    g.step();
    const auto [w, h] = icon_scaled_size(PHOTO_W, PHOTO_H, std::min(300, g.board_rect.h - 24));
    const auto drawn = ink_bounds(g.screen, COLORS.WHITE, g.board_rect.inflate(-60, -60));
    ASSERT_TRUE(drawn);
    EXPECT_EQ(*drawn, (Rect{g.board_rect.centerx() - w / 2, g.board_rect.centery() - h / 2, w, h}));
    EXPECT_EQ(pixel(g.screen, g.board_rect.centerx(), g.board_rect.centery()), (Color{DISC.r, DISC.g, DISC.b}));

    const std::string qoi = unique_name("qoi");
    std::ofstream(icons / qoi, std::ios::binary) << qoi_file(64, 64);
    g.level_manager.current_trial->image = qoi;
    g.step();
    Canvas expected(SCREEN_WIDTH, SCREEN_HEIGHT);
    draw_panel(expected, g.board_rect, COLORS.WHITE, COLORS.PANEL_BORDER, 24, 2);
    draw_wrapped_text(expected, g.level_manager.get_current_trial().prompt, g.ui_renderer.font_medium, COLORS.BLACK,
                      g.prompt_rect);
    EXPECT_EQ(count_diff(g.screen, expected, g.board_rect), 0);
}

TEST(PngCheck, TheHeaderAloneRefusesAHugePicture) {
    TempDir dir;
    struct Case {
        std::uint32_t w, h;
        PngCheck check;
    };
    // The limit is on pixels: a long thin strip is fine.
    const Case cases[] = {{10000, 10, PngCheck::sound},    {4032, 3024, PngCheck::sound},
                          {8000, 5000, PngCheck::sound},   {8001, 5000, PngCheck::too_big},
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
    set_capabilities(platform::WEB_CAPABILITIES);
    g.step();
    set_capabilities(std::nullopt);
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
                const Uint32 p = at(picture.get(), x, y),
                             s = at(sheet.get(), x0 + inset + x, y0 + (board - 256) / 2 + y);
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
