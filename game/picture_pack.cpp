// Reading and unpacking the picture pack.
#include "picture_pack.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <system_error>

#include "platform_utils.h"

namespace {

constexpr char MAGIC[] = "TVPICS1\n";
constexpr std::size_t MAGIC_SIZE = sizeof(MAGIC) - 1;

class Reader {
public:
    explicit Reader(std::span<const unsigned char> bytes) : _bytes(bytes) {}
    bool take(std::size_t n, const unsigned char*& out) {
        if (_bytes.size() - _at < n) return false;
        out = _bytes.data() + _at;
        _at += n;
        return true;
    }
    template <class T>
    bool number(T& out) {
        const unsigned char* p = nullptr;
        if (!take(sizeof(T), p)) return false;
        out = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) out = T(out | T(T(p[i]) << (8 * i)));
        return true;
    }
    std::size_t at() const { return _at; }

private:
    std::span<const unsigned char> _bytes;
    std::size_t _at = 0;
};

// A name the pack may give: one plain file name ending in .png, nothing that
// could lead out of the folder or hide there.
bool plain_png_name(const std::string& name) {
    if (name.size() < 5 || name.size() > 255 || name.front() == '.') return false;
    if (name.compare(name.size() - 4, 4, ".png") != 0) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

}  // namespace

std::optional<std::vector<PackedFile>> read_picture_pack(std::span<const unsigned char> pack) {
    Reader in(pack);
    const unsigned char* magic = nullptr;
    if (!in.take(MAGIC_SIZE, magic) || std::memcmp(magic, MAGIC, MAGIC_SIZE) != 0) return std::nullopt;
    std::uint32_t count = 0;
    if (!in.number(count)) return std::nullopt;
    std::vector<PackedFile> files;
    std::set<std::string> names;
    std::size_t total = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint16_t name_size = 0;
        std::uint32_t data_size = 0;
        const unsigned char* name = nullptr;
        if (!in.number(name_size) || !in.take(name_size, name) || !in.number(data_size)) return std::nullopt;
        PackedFile f{std::string(reinterpret_cast<const char*>(name), name_size), 0, data_size};
        if (!plain_png_name(f.name) || !names.insert(f.name).second) return std::nullopt;
        if (data_size > pack.size() - total) return std::nullopt;
        total += data_size;
        files.push_back(std::move(f));
    }
    // The data follows the table, file after file, and nothing follows the data.
    std::size_t offset = in.at();
    if (pack.size() - offset != total) return std::nullopt;
    for (PackedFile& f : files) {
        f.offset = offset;
        offset += f.size;
    }
    return files;
}

bool unpack_picture_pack(std::span<const unsigned char> pack, const std::filesystem::path& dir) {
    const auto files = read_picture_pack(pack);
    if (!files) return false;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    bool all = true;
    for (const PackedFile& f : *files) {
        const std::filesystem::path target = dir / path_from_utf8(f.name.c_str());
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(pack.data() + f.offset), std::streamsize(f.size));
        out.close();
        if (!out) {
            // A file cut short is not left behind for the picture loader.
            if (std::filesystem::is_regular_file(target, ec)) std::filesystem::remove(target, ec);
            all = false;
        }
    }
    return all;
}
