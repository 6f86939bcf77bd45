// The pictures in one file: the browser build fetches it after its first frame
// and writes the pictures into its file system, where the picture loader finds
// them (tools/web/pack-pictures.py makes it; the layout is described there).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct PackedFile {
    std::string name;  // a plain file name, UTF-8
    std::size_t offset = 0, size = 0;
};

// The files of a well-formed pack. A pack that is cut short or runs on, or that
// names anything but a plain .png file name, or one name twice, is refused whole.
std::optional<std::vector<PackedFile>> read_picture_pack(std::span<const unsigned char> pack);

// Writes every file of the pack into `dir`, creating it when missing and replacing
// files of the same names. False when the pack is refused (nothing is written
// then) or a file could not be written whole (that file is removed).
bool unpack_picture_pack(std::span<const unsigned char> pack, const std::filesystem::path& dir);
