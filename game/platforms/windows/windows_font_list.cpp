// Windows font list: entry names to faces, faces to the regular file of a family.
// Plain data only: the registry is read by platform_windows.cpp, so this is built
// and tested on every platform.
#include "windows_font_list.h"

#include <system_error>

#include "platform_utils.h"

namespace {

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    // Text of blanks only must leave here: `first` would be npos, and substr throws for a start
    // past the end.
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Changes A to Z only, so the bytes of UTF-8 letters outside ASCII stay as they are.
std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::string extension_of(const std::filesystem::path& file) { return lower_ascii(file.extension().string()); }

bool openable_font_file(const std::filesystem::path& file) {
    const std::string ext = extension_of(file);
    return ext == ".ttf" || ext == ".ttc" || ext == ".otf" || ext == ".otc";
}

bool collection(const std::filesystem::path& file) {
    const std::string ext = extension_of(file);
    return ext == ".ttc" || ext == ".otc";
}

}  // namespace

std::vector<std::string> font_entry_faces(const std::string& entry_name) {
    std::string name = trim(entry_name);
    // The trailing "(TrueType)" / "(OpenType)" tells the format, not the face.
    while (!name.empty() && name.back() == ')') {
        // Works from the end, one bracket group a round: "A (B) (C)" becomes "A (B)", then "A". A
        // ")" with no "(" has to end the loop, since cutting at npos would leave the name
        // unchanged for ever.
        const auto open = name.rfind('(');
        if (open == std::string::npos) break;
        name = trim(name.substr(0, open));
    }
    std::vector<std::string> faces;
    std::size_t from = 0;
    // `from` may equal the size when the name ends in "&"; the rest is then empty and is dropped.
    while (from <= name.size()) {
        const auto amp = name.find('&', from);
        const std::string face = trim(name.substr(from, amp == std::string::npos ? std::string::npos : amp - from));
        if (!face.empty()) faces.push_back(face);
        if (amp == std::string::npos) break;
        from = amp + 1;
    }
    return faces;
}

std::optional<platform::SystemFont> pick_regular_font(const std::vector<FontListEntry>& entries,
                                                      const std::vector<std::filesystem::path>& font_dirs,
                                                      const std::string& simplified_family) {
    // With an empty family, a face that simplifies to just "regular" would match below.
    if (simplified_family.empty()) return std::nullopt;
    for (const FontListEntry& entry : entries) {
        const std::vector<std::string> faces = font_entry_faces(entry.name);
        std::optional<long> index;
        for (std::size_t i = 0; i < faces.size() && !index; ++i) {
            const std::string simple = simplify_font_family(faces[i]);
            // Compared as is, so the caller passes the family already in the form
            // simplify_font_family gives.
            if (simple == simplified_family || simple == simplified_family + "regular") index = long(i);
        }
        if (!index || entry.file.empty()) continue;
        const std::filesystem::path file = path_from_utf8(entry.file.c_str());
        if (!openable_font_file(file)) continue;
        // The second face of "A & B" is index 1 in a .ttc, but 0 in a single-face .ttf.
        const long face = collection(file) ? *index : 0;
        // With an error code the file test returns false instead of throwing, and the search goes
        // on.
        std::error_code ec;
        if (file.is_absolute()) {
            if (std::filesystem::is_regular_file(file, ec)) return platform::SystemFont{file, face};
            continue;
        }
        // Entry order outranks folder order: an earlier entry found in the last folder beats a
        // later entry in the first.
        for (const auto& dir : font_dirs) {
            const std::filesystem::path full = dir / file;
            if (std::filesystem::is_regular_file(full, ec)) return platform::SystemFont{full, face};
        }
    }
    return std::nullopt;
}
