// shared/'s system calls on Windows: file appending (file_append.h) through the
// wide-character CRT for Hangul and spaces in the path, LockFileEx for the lock,
// _commit for the disk and Win32 reads and writes to move bytes down, and the local
// time (local_time.h). What this file does not do: the waiting for a lock
// (file_append.cpp), or any choice of what to write (the session log).
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include "file_append.h"
#include "local_time.h"

namespace file_append {

namespace {
constexpr long long MOVE_CHUNK = 64 * 1024;

// Windows locks bar other handles from the bytes they cover. One byte far past
// any length the file will reach keeps the copies apart and lets everyone read.
OVERLAPPED lock_place() {
    OVERLAPPED place{};
    place.Offset = 0;
    place.OffsetHigh = 0x7fffffff;
    return place;
}

bool read_at(HANDLE h, long long at, char* buf, DWORD n, DWORD& got) {
    LARGE_INTEGER pos;
    pos.QuadPart = at;
    return ::SetFilePointerEx(h, pos, nullptr, FILE_BEGIN) && ::ReadFile(h, buf, n, &got, nullptr);
}

bool write_at(HANDLE h, long long at, const char* buf, DWORD n) {
    LARGE_INTEGER pos;
    pos.QuadPart = at;
    DWORD done = 0;
    return ::SetFilePointerEx(h, pos, nullptr, FILE_BEGIN) && ::WriteFile(h, buf, n, &done, nullptr) && done == n;
}

bool end_at(HANDLE h, long long at) {
    LARGE_INTEGER pos;
    pos.QuadPart = at;
    return ::SetFilePointerEx(h, pos, nullptr, FILE_BEGIN) && ::SetEndOfFile(h);
}
}  // namespace

std::FILE* open(const std::filesystem::path& path) {
    return ::_wfopen(path.c_str(), L"a+b");  // the narrow fopen knows only the ANSI code page
}

long long end_offset(std::FILE* f) { return ::_filelengthi64(::_fileno(f)); }

bool sync(std::FILE* f) { return ::_commit(::_fileno(f)) == 0 || errno == EBADF || errno == EINVAL; }

void pause(std::chrono::milliseconds length) { ::Sleep(DWORD(length.count())); }

Lock try_lock(int fd) {
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) return Lock::unsupported;
    OVERLAPPED place = lock_place();
    if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) return Lock::held;
    return ::GetLastError() == ERROR_LOCK_VIOLATION ? Lock::busy : Lock::unsupported;
}

void unlock(int fd) {
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    OVERLAPPED place = lock_place();
    if (h != INVALID_HANDLE_VALUE) ::UnlockFileEx(h, 0, 1, 0, &place);
}

bool cut_out(int fd, long long start, long long length) {
    if (start < 0 || length < 0) return false;
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    LARGE_INTEGER size;
    if (h == INVALID_HANDLE_VALUE || !::GetFileSizeEx(h, &size)) return false;
    const long long end = start + length;
    if (size.QuadPart <= end) return size.QuadPart <= start || end_at(h, start);
    // Bytes after ours (a writer that did not ask for the lock): they move down.
    std::vector<char> buf(MOVE_CHUNK);
    for (long long from = end; from < size.QuadPart;) {
        DWORD got = 0;
        if (!read_at(h, from, buf.data(), DWORD(buf.size()), got) || got == 0) return false;
        if (!write_at(h, from - length, buf.data(), got)) return false;
        from += got;
    }
    return end_at(h, size.QuadPart - length);
}

// [SECTION] Durable append
// Through the CRT stream over the file, unbuffered: a failed write leaves nothing in
// the stream to land after the cut.

bool Appending::open(const std::filesystem::path& path, std::chrono::milliseconds patience, bool past_a_held_lock) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) return false;
    stream_ = file_append::open(path);  // wide-character name: Hangul and spaces in the path
    if (!stream_) return false;
    std::setvbuf(stream_, nullptr, _IONBF, 0);
    fd_ = ::_fileno(stream_);
    const Lock lock = file_append::lock(fd_, patience);
    if (lock == Lock::busy && !past_a_held_lock) {
        close();
        return false;
    }
    locked_ = lock == Lock::held;
    return true;
}

// The length from the file itself: an append stream reports position 0 until it writes.
std::optional<long long> Appending::length() const { return end_offset(stream_); }

int Appending::last_byte(long long length) {
    int last = '\n';
    if (length > 0 && std::fseek(stream_, -1, SEEK_END) == 0) last = std::fgetc(stream_);
    std::fseek(stream_, 0, SEEK_END);
    return last;
}

bool Appending::write(const std::string& text, std::size_t& done) {
    done = std::fwrite(text.data(), 1, text.size(), stream_);
    return done == text.size() && std::fflush(stream_) == 0;
}

Appending::Sync Appending::sync() { return file_append::sync(stream_) ? Sync::done : Sync::failed; }

void Appending::take_back(std::size_t written) {
    const long long end = ::_telli64(fd_);  // an append stream writes at the end, whoever wrote before
    if (!cut_out(fd_, end - (long long)written, (long long)written)) { /* nothing more can be done */
    }
}

bool Appending::close() {
    if (!stream_) return true;
    if (locked_) unlock(fd_);
    locked_ = false;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    fd_ = -1;
    return closed;
}

}  // namespace file_append

std::tm local_time(std::time_t t) {
    std::tm local{};
    localtime_s(&local, &t);
    return local;
}
