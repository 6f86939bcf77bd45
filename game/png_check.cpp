// PNG structure check: the chunk walk of the PNG format, checksums included, so
// that a damaged file never reaches the decoder. A cut-short file can make the
// system's PNG decoder loop for ever, and any damage makes it print to the console.
// The file is opened without waiting and taken only when it is a regular file: a
// FIFO under a picture's name would otherwise hold the game at its open for ever.
// The file itself is each system's (platforms/posix/picture_file_posix.cpp,
// platforms/windows/picture_file_windows.cpp).
#include "png_check.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

const std::array<std::uint32_t, 256>& crc_table() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

}  // namespace

std::uint32_t png_crc(std::uint32_t crc, const unsigned char* data, std::size_t size) {
    const auto& table = crc_table();
    std::uint32_t c = crc ^ 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

PictureFile& PictureFile::operator=(PictureFile&& other) noexcept {
    if (this != &other) {
        PictureFile gone(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

namespace {

// Reads exactly `size` bytes, or fails.
bool read_all(const PictureFile& file, unsigned char* out, std::size_t size) {
    while (size > 0) {
        const long long n = read_some(file, out, size);
        if (n <= 0) return false;
        out += n;
        size -= std::size_t(n);
    }
    return true;
}

}  // namespace

PngReport check_png(const PictureFile& file) {
    PngReport report;
    if (!file || seek_to(file, 0, SEEK_SET) != 0) return report;
    unsigned char sig[8];
    if (!read_all(file, sig, 8) || std::memcmp(sig, SIGNATURE, 8) != 0) return report;
    report.check = PngCheck::damaged;
    const long long file_size = file_length(file);
    if (file_size < 0) return report;
    std::uint64_t offset = 8;
    std::vector<unsigned char> buf(1 << 16);
    bool first = true;
    for (;;) {
        unsigned char head[8];
        if (!read_all(file, head, 8)) return report;
        const std::uint32_t length = be32(head);
        // A length that runs past the end of the file is damage, not a reason to read on.
        if (length > 0x7fffffffu || offset + 12 + length > std::uint64_t(file_size)) return report;
        const bool ihdr = std::memcmp(head + 4, "IHDR", 4) == 0;
        const bool iend = std::memcmp(head + 4, "IEND", 4) == 0;
        if (first != ihdr || (ihdr && length != 13)) return report;
        std::uint32_t crc = png_crc(0, head + 4, 4);
        for (std::uint32_t left = length; left > 0;) {
            const std::size_t n = std::min<std::size_t>(left, buf.size());
            if (!read_all(file, buf.data(), n)) return report;
            if (ihdr) {
                report.size.width = be32(buf.data());
                report.size.height = be32(buf.data() + 4);
            }
            crc = png_crc(crc, buf.data(), n);
            left -= std::uint32_t(n);
        }
        unsigned char stored[4];
        if (!read_all(file, stored, 4) || be32(stored) != crc) return report;
        if (ihdr && std::uint64_t(report.size.width) * report.size.height > MAX_PICTURE_PIXELS) {
            report.check = PngCheck::too_big;
            return report;
        }
        offset += 12 + length;
        first = false;
        if (iend) break;
    }
    if (report.size.width == 0 || report.size.height == 0) return report;
    report.check = PngCheck::sound;
    return report;
}

PngReport check_png_file(const std::filesystem::path& path) { return check_png(open_regular_file(path)); }
