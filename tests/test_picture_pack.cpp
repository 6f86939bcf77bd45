// The picture pack of the browser build: the packing tool and the reader agree on
// the real pictures, and a damaged or hostile pack is refused whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "constants.h"
#include "harness.h"
#include "picture_pack.h"
#include "platform_utils.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void put(Bytes& b, std::uint64_t v, int size) {
    for (int i = 0; i < size; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A pack laid out as tools/web/pack-pictures.py lays it out.
Bytes make_pack(const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string magic = "TVPICS1\n";
    Bytes b(magic.begin(), magic.end());
    put(b, files.size(), 4);
    for (const auto& [name, data] : files) {
        put(b, name.size(), 2);
        b.insert(b.end(), name.begin(), name.end());
        put(b, data.size(), 4);
    }
    for (const auto& f : files) b.insert(b.end(), f.second.begin(), f.second.end());
    return b;
}

std::vector<std::filesystem::path> entries(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) out.push_back(e.path());
    return out;
}

}  // namespace

TEST(PicturePack, TheBuiltPackHoldsEveryPictureByteForByte) {
    const std::filesystem::path icons = stage_dir() / "assets" / "icons";
    const Bytes pack = read_bytes(PICTURE_PACK_FILE);
    ASSERT_FALSE(pack.empty()) << PICTURE_PACK_FILE;
    TempDir out;
    const std::filesystem::path dir = out.path / "assets" / "icons";
    ASSERT_TRUE(unpack_picture_pack(pack, dir)) << "the folder is created as well";
    std::set<std::string> originals;
    for (const auto& e : std::filesystem::directory_iterator(icons)) {
        if (e.path().extension() != ".png") continue;
        originals.insert(path_to_utf8(e.path().filename()));
        EXPECT_EQ(read_bytes(dir / e.path().filename()), read_bytes(e.path())) << e.path().filename();
    }
    std::set<std::string> catalogue;
    for (const std::string& name : flattened_catalogue()) catalogue.insert(name + ".png");
    EXPECT_EQ(originals, catalogue) << "one picture for each name of the catalogue";
    EXPECT_EQ(entries(dir).size(), originals.size()) << "nothing but the pictures, no leftovers";
}

TEST(PicturePack, AWellFormedPackWritesItsFilesAndReplacesOldOnes) {
    TempDir out;
    const std::filesystem::path apple_file = out.path / std::filesystem::path(u8"사과.png");  // UTF-8 on every system
    std::ofstream(apple_file) << "old";
    const Bytes pack = make_pack({{"사과.png", "apple"}, {"empty.png", ""}});
    const auto files = read_picture_pack(pack);
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 2u);
    EXPECT_EQ((*files)[0].name, "사과.png");
    ASSERT_TRUE(unpack_picture_pack(pack, out.path));
    const Bytes apple = read_bytes(apple_file);
    EXPECT_EQ(std::string(apple.begin(), apple.end()), "apple");
    EXPECT_TRUE(std::filesystem::exists(out.path / "empty.png"));
    EXPECT_EQ(entries(out.path).size(), 2u);
}

TEST(PicturePack, AFileThatCannotBeWrittenFailsTheUnpacking) {
    TempDir out;
    std::filesystem::create_directory(out.path / "a.png");  // in the way of a.png
    EXPECT_FALSE(unpack_picture_pack(make_pack({{"a.png", "A"}, {"b.png", "B"}}), out.path));
    EXPECT_TRUE(std::filesystem::is_directory(out.path / "a.png"));
    EXPECT_TRUE(std::filesystem::exists(out.path / "b.png")) << "the others are still written";
    std::ofstream(out.path / "file") << "x";
    EXPECT_FALSE(unpack_picture_pack(make_pack({{"a.png", "A"}}), out.path / "file")) << "no folder to write into";
}

TEST(PicturePack, ADamagedOrHostilePackIsRefusedWholeAndWritesNothing) {
    const Bytes good = make_pack({{"a.png", "AAAA"}, {"b.png", "BB"}});
    auto with = [](Bytes b, auto change) {
        change(b);
        return b;
    };
    const std::map<std::string, Bytes> cases = {
        {"empty", {}},
        {"wrong magic", with(good, [](Bytes& b) { b[0] = 'X'; })},
        {"cut in the table", Bytes(good.begin(), good.begin() + 14)},
        {"cut in the data", Bytes(good.begin(), good.end() - 1)},
        {"a byte after the data", with(good, [](Bytes& b) { b.push_back(0); })},
        {"more files counted than listed", with(good, [](Bytes& b) { b[8] = 3; })},
        {"a size past the end",
         with(make_pack({{"a.png", "A"}}), [](Bytes& b) { b[19] = b[20] = b[21] = b[22] = 0xff; })},
        {"a path", make_pack({{"../a.png", "A"}})},
        {"a nested name", make_pack({{"icons/a.png", "A"}})},
        {"a backslash", make_pack({{"..\\a.png", "A"}})},
        {"a drive", make_pack({{"C:a.png", "A"}})},
        {"a hidden name", make_pack({{".a.png", "A"}})},
        {"a control character", make_pack({{"a\n.png", "A"}})},
        {"a NUL", make_pack({{std::string("a\0b.png", 7), "A"}})},
        {"not a picture", make_pack({{"a.txt", "A"}, {"b.png", "B"}})},
        {"only the extension", make_pack({{".png", "A"}})},
        {"one name twice", make_pack({{"a.png", "A"}, {"a.png", "B"}})},
    };
    for (const auto& [what, pack] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(read_picture_pack(pack));
        TempDir out;
        EXPECT_FALSE(unpack_picture_pack(pack, out.path));
        EXPECT_TRUE(entries(out.path).empty());
    }
    EXPECT_TRUE(read_picture_pack(good)) << "the unchanged pack is fine";
}
