// Appending to a file on every platform: paths with Hangul and spaces, the data
// forced to the disk, copies of the game kept from writing at the same time, and
// a failed append taken back without touching anything else in the file.
#pragma once

#include <chrono>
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

// An exclusive lock between processes on the file open at descriptor `fd` (from
// fileno), held until `unlock` or until the file is closed. Only writers that ask
// for it are held off; readers never are. The lock is asked for without waiting,
// then again in short steps until `patience` has passed, so that a holder that
// keeps it (another program, or a copy of the game that stopped) never holds the
// caller longer than that. `unsupported`: the file system has no locks. `busy`:
// another still held it when the patience ran out.
enum class Lock { held, busy, unsupported };
Lock lock(int fd, std::chrono::milliseconds patience);
void unlock(int fd);
// Takes the `length` bytes at `start` out of the file, moving whatever follows
// them down, so that a failed append takes back only its own bytes.
bool cut_out(int fd, long long start, long long length);

}  // namespace file_append
