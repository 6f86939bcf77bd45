// Appending to a file on every platform: paths with Hangul and spaces, the data
// forced to the disk, and a failed append cut back to what was there before.
#pragma once

#include <cstdio>
#include <filesystem>

namespace file_append {

// Opens `path` for appending (and reading) in binary mode, creating it when missing.
// Null on failure.
std::FILE* open(const std::filesystem::path& path);
// The file's length before anything is written (append streams do not report it
// through ftell everywhere). Negative when unknown.
long long end_offset(std::FILE* f);
// Forces what was written and flushed to the disk. A device that cannot be synced
// (a pipe, say) counts as done.
bool sync(std::FILE* f);
// Cuts the file back to `length` bytes.
bool cut_back(std::FILE* f, long long length);

}  // namespace file_append
