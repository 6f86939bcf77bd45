// The Windows font list: the registry's font entries (value name "Malgun Gothic
// (TrueType)", data "malgun.ttf") turned into the file of one family's regular face.
// Plain data in, so that it is tested on every platform.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"

struct FontListEntry {
    std::string name;  // the value name, UTF-8
    std::string file;  // the value data, UTF-8: a file name, or a full path
};

// The face names of one entry: "Batang & BatangChe (TrueType)" gives Batang, BatangChe.
std::vector<std::string> font_entry_faces(const std::string& entry_name);

// The regular face of `simplified_family`: the first entry, in the given order, with
// a face named the family itself (or the family followed by "Regular") whose file is
// a TrueType/OpenType file that exists. A file name is looked for in `font_dirs` in
// order. Bold, italic and other faces never match, since their names carry the style.
// In a collection (.ttc) the entry lists its faces in the file's order, which gives
// the face's index.
std::optional<platform::SystemFont> pick_regular_font(const std::vector<FontListEntry>& entries,
                                                      const std::vector<std::filesystem::path>& font_dirs,
                                                      const std::string& simplified_family);
