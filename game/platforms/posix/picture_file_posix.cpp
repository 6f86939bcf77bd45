// The picture file of png_check.h on POSIX systems (Linux, macOS, and the browser's
// file system): a descriptor opened without waiting, taken only for a regular file.
// What this file does not do: read or check the PNG itself (png_check.cpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "png_check.h"

PictureFile::~PictureFile() {
    if (fd_ >= 0) ::close(fd_);
}

PictureFile open_regular_file(const std::filesystem::path& path) {
    PictureFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!file || ::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return file;
}

long long read_some(const PictureFile& file, void* buffer, std::size_t size) {
    for (;;) {
        const long long n = ::read(file.fd(), buffer, std::min<std::size_t>(size, INT_MAX));
        if (n >= 0 || errno != EINTR) return n;
    }
}

long long seek_to(const PictureFile& file, long long offset, int whence) {
    return ::lseek(file.fd(), off_t(offset), whence);
}

long long file_length(const PictureFile& file) {
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0) return -1;
    return (long long)st.st_size;
}
