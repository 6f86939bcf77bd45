// A picture file opened only when it is a regular file, and its PNG structure
// checked before any decoding: whole chunks with matching checksums from the
// header to the end marker, and the picture's size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

// Pictures beyond this many pixels are refused from the header, unread: decoding
// one takes four bytes a pixel. A 12-megapixel phone photo (4032 x 3024) is well
// inside; it is scaled down to the board's size once, when first shown.
inline constexpr std::uint64_t MAX_PICTURE_PIXELS = 40'000'000ull;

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

// An open file descriptor, closed with the object.
class PictureFile {
public:
    PictureFile() = default;
    explicit PictureFile(int fd) : fd_(fd) {}
    ~PictureFile();
    PictureFile(PictureFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    PictureFile& operator=(PictureFile&& other) noexcept;
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;
    int fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Opens `path` for reading when it is a regular file. The open never waits: a FIFO,
// a device or a folder under a picture's name is closed again at once (empty result).
PictureFile open_regular_file(const std::filesystem::path& path);
// Checks the PNG read from the start of `file`; the file is left at an unknown offset.
PngReport check_png(const PictureFile& file);
PngReport check_png_file(const std::filesystem::path& path);
// CRC-32 as PNG chunks use it, continued from `crc` (0 to start).
std::uint32_t png_crc(std::uint32_t crc, const unsigned char* data, std::size_t size);
// Reads up to `size` bytes at the file's offset; the count read, 0 at the end, -1 on error.
long long read_some(const PictureFile& file, void* buffer, std::size_t size);
// Moves the file's offset as lseek does; the new offset, or -1.
long long seek_to(const PictureFile& file, long long offset, int whence);
// The file's size, or -1.
long long file_length(const PictureFile& file);
