// A PNG file's structure checked before any decoding: whole chunks with matching
// checksums from the header to the end marker, and the picture's size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

// Pictures beyond this many pixels are refused unread: decoding an 8000 x 8000
// picture takes a quarter of a gigabyte and stalls the game for over a second.
// The board shows at most 256 x 256; one at this limit loads in about 0.2 s.
inline constexpr std::uint64_t MAX_PICTURE_PIXELS = 2048ull * 2048ull;

struct PngSize {
    std::uint32_t width = 0, height = 0;
};

enum class PngCheck {
    not_png,  // does not start with the PNG signature (another format, or no file)
    damaged,  // cut short, a checksum that does not match, no header or end marker
    too_big,  // the header names more than MAX_PICTURE_PIXELS pixels; the rest is not read
    sound,
};

struct PngReport {
    PngCheck check = PngCheck::not_png;
    PngSize size;  // from the header, when sound or too big
};

PngReport check_png_file(const std::filesystem::path& path);
// CRC-32 as PNG chunks use it, continued from `crc` (0 to start).
std::uint32_t png_crc(std::uint32_t crc, const unsigned char* data, std::size_t size);
