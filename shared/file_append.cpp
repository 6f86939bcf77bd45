// File appending: POSIX calls here, the wide-character CRT and Win32 calls on Windows.
#include "file_append.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

namespace file_append {

namespace {
constexpr long long MOVE_CHUNK = 64 * 1024;

using Steady = std::chrono::steady_clock;

void pause(std::chrono::milliseconds length) {
#if defined(_WIN32)
    ::Sleep(DWORD(length.count()));
#else
    timespec left{time_t(length.count() / 1000), long(length.count() % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {}
#endif
}

// Asks `try_once` for the lock until it no longer answers busy or `patience` has
// passed: at once, then in about five steps, none longer than 20 ms.
template <typename Try>
Lock with_patience(std::chrono::milliseconds patience, Try try_once) {
    const Steady::time_point give_up = Steady::now() + patience;
    const std::chrono::milliseconds step =
        std::clamp(patience / 5, std::chrono::milliseconds(1), std::chrono::milliseconds(20));
    for (;;) {
        const Lock got = try_once();
        if (got != Lock::busy) return got;
        const Steady::time_point now = Steady::now();
        if (now >= give_up) return Lock::busy;
        pause(std::min(step, std::chrono::ceil<std::chrono::milliseconds>(give_up - now)));
    }
}
}  // namespace

std::FILE* open(const std::filesystem::path& path) {
#if defined(_WIN32)
    return ::_wfopen(path.c_str(), L"a+b");  // the narrow fopen knows only the ANSI code page
#else
    return std::fopen(path.c_str(), "a+b");
#endif
}

long long end_offset(std::FILE* f) {
#if defined(_WIN32)
    return ::_filelengthi64(::_fileno(f));
#else
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    return std::ftell(f);
#endif
}

bool sync(std::FILE* f) {
#if defined(_WIN32)
    return ::_commit(::_fileno(f)) == 0 || errno == EBADF || errno == EINVAL;
#else
    return ::fsync(::fileno(f)) == 0 || errno == EINVAL;
#endif
}

#if defined(_WIN32)
namespace {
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

Lock lock(int fd, std::chrono::milliseconds patience) {
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) return Lock::unsupported;
    return with_patience(patience, [h] {
        OVERLAPPED place = lock_place();
        if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) return Lock::held;
        return ::GetLastError() == ERROR_LOCK_VIOLATION ? Lock::busy : Lock::unsupported;
    });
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
#else
Lock lock(int fd, std::chrono::milliseconds patience) {
    return with_patience(patience, [fd] {
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            return errno == EWOULDBLOCK ? Lock::busy : Lock::unsupported;
        }
        return Lock::held;
    });
}

void unlock(int fd) { ::flock(fd, LOCK_UN); }

bool cut_out(int fd, long long start, long long length) {
    if (start < 0 || length < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    const long long size = st.st_size, end = start + length;
    if (size <= end) return size <= start || ::ftruncate(fd, off_t(start)) == 0;
    // Bytes after ours (a writer that did not ask for the lock): they move down.
    // An append descriptor writes only at the end, so the move needs it off.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_APPEND) != 0) return false;
    std::vector<char> buf(MOVE_CHUNK);
    bool ok = true;
    for (long long from = end; ok && from < size;) {
        const ssize_t got = ::pread(fd, buf.data(), buf.size(), off_t(from));
        ok = got > 0 && ::pwrite(fd, buf.data(), std::size_t(got), off_t(from - length)) == got;
        from += got;
    }
    ok = ok && ::ftruncate(fd, off_t(size - length)) == 0;
    ::fcntl(fd, F_SETFL, flags);
    return ok;
}
#endif

}  // namespace file_append
