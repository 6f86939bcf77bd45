// shared/'s system calls on POSIX systems (Linux, macOS, and the browser's file
// system): file appending (file_append.h) with flock for the lock, fsync for the disk
// and pread/pwrite to move bytes down, and the local time (local_time.h). What this
// file does not do: the waiting for a lock (file_append.cpp), or any choice of what
// to write (the session log).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "file_append.h"
#include "local_time.h"

namespace file_append {

namespace {
constexpr long long MOVE_CHUNK = 64 * 1024;

using Steady = std::chrono::steady_clock;

std::chrono::milliseconds time_left(Steady::time_point give_up) {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::ceil<std::chrono::milliseconds>(give_up - Steady::now()));
}
}  // namespace

std::FILE* open(const std::filesystem::path& path) { return std::fopen(path.c_str(), "a+b"); }

long long end_offset(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    return std::ftell(f);
}

bool sync(std::FILE* f) { return ::fsync(::fileno(f)) == 0 || errno == EINVAL; }

void pause(std::chrono::milliseconds length) {
    timespec left{time_t(length.count() / 1000), long(length.count() % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

Lock try_lock(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? Lock::busy : Lock::unsupported;
    }
    return Lock::held;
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

// [SECTION] Durable append

bool Appending::open(const std::filesystem::path& path, std::chrono::milliseconds patience, bool past_a_held_lock) {
    // O_NONBLOCK: opening a pipe nobody reads fails at once instead of waiting.
    const int flags = O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    const Steady::time_point give_up = Steady::now() + patience;
    // The file may be deleted, replaced or moved aside between its opening and its
    // lock; the rows belong in the file that has the log's name once the lock is
    // held, so a file that no longer has it is let go and the name opened again.
    // A name that keeps changing counts as a file that cannot be written: the rows
    // are kept for the next try.
    for (int attempt = 0;; ++attempt) {
        fd_ = ::open(path.c_str(), O_RDWR | flags, 0644);
        if (fd_ < 0 && errno == EACCES) fd_ = ::open(path.c_str(), O_WRONLY | flags, 0644);
        if (fd_ < 0) return false;
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            close();
            return false;
        }
        const Lock lock = file_append::lock(fd_, time_left(give_up));
        if (lock == Lock::busy && !past_a_held_lock) {
            close();
            return false;
        }
        locked_ = lock == Lock::held;
        struct stat named {};
        const bool still_named =
            ::stat(path.c_str(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino;
        if (still_named) return true;
        close();
        if (attempt == 4) return false;
    }
}

std::optional<long long> Appending::length() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return (long long)st.st_size;
}

int Appending::last_byte(long long length) {
    char last = '\n';
    if (length > 0 && ::pread(fd_, &last, 1, off_t(length - 1)) != 1) last = '\n';
    return last;
}

bool Appending::write(const std::string& text, std::size_t& done) {
    done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

Appending::Sync Appending::sync() {
    if (::fsync(fd_) == 0) return Sync::done;
    return errno == EINVAL ? Sync::cannot : Sync::failed;
}

void Appending::take_back(std::size_t written) {
    const off_t end = ::lseek(fd_, 0, SEEK_CUR);  // an append write leaves the offset after its bytes
    if (end < 0 || !cut_out(fd_, end - off_t(written), off_t(written))) { /* nothing more can be done */
    }
}

bool Appending::close() {
    if (fd_ < 0) return true;
    if (locked_) unlock(fd_);
    locked_ = false;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed;
}

}  // namespace file_append

std::tm local_time(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}
