// Appending to a file on every platform: paths with Hangul and spaces, the data
// forced to the disk, copies of the game kept from writing at the same time, and
// a failed append taken back without touching anything else in the file. One
// interface, filled for each system by platforms/posix.cpp or
// platforms/windows.cpp; the waiting for a lock is common
// (file_append.cpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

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
// One try for the lock, without waiting, and the system's wait between tries.
Lock try_lock(int fd);
void pause(std::chrono::milliseconds length);
void unlock(int fd);
// Takes the `length` bytes at `start` out of the file, moving whatever follows
// them down, so that a failed append takes back only its own bytes.
bool cut_out(int fd, long long start, long long length);

// A plain file open for one durable append, and its lock while held. The steps of
// the append are the caller's; each system fills them in its own way.
class Appending {
public:
    Appending() = default;
    ~Appending() { close(); }
    Appending(const Appending&) = delete;
    Appending& operator=(const Appending&) = delete;

    // Opens the file at `path` for appending, creating it when missing, and asks for
    // its lock for `patience` at most. False, with nothing left open, when it cannot
    // be opened or is no plain file (a pipe would block the game, a device would
    // swallow the rows), or when its lock is still held elsewhere and
    // `past_a_held_lock` is false. A file system without locks counts as unlocked.
    bool open(const std::filesystem::path& path, std::chrono::milliseconds patience, bool past_a_held_lock);
    // The file's length now, negative when the system cannot tell; nothing when the
    // file cannot be asked at all.
    std::optional<long long> length() const;
    // The last of the file's `length` bytes; '\n' for an empty file.
    int last_byte(long long length);
    // Writes all of `text` at the end, counting in `done` what reached the file.
    bool write(const std::string& text, std::size_t& done);
    // Forces the written bytes to the disk. `cannot`: the file cannot be synced (some
    // network file systems); only the close then tells whether the bytes were taken.
    enum class Sync { done, cannot, failed };
    Sync sync();
    // Takes the last `written` bytes of this append back out of the file.
    void take_back(std::size_t written);
    // Lets the lock go and closes the file; false when the close failed.
    bool close();

private:
    int fd_ = -1;
    std::FILE* stream_ = nullptr;  // Windows writes through a CRT stream over fd_
    bool locked_ = false;
};

}  // namespace file_append
