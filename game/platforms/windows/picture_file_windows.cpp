// The picture file of png_check.h on Windows: a CRT descriptor opened by its wide
// name (Hangul in the path), binary and not inherited, taken only for a regular file.
// What this file does not do: read or check the PNG itself (png_check.cpp).
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "png_check.h"

PictureFile::~PictureFile() {
    if (fd_ >= 0) ::_close(fd_);
}

PictureFile open_regular_file(const std::filesystem::path& path) {
    PictureFile file(::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
    struct _stat64 st {};
    if (!file || ::_fstat64(file.fd(), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return {};
    return file;
}

long long read_some(const PictureFile& file, void* buffer, std::size_t size) {
    for (;;) {
        const long long n = ::_read(file.fd(), buffer, unsigned(std::min<std::size_t>(size, INT_MAX)));
        if (n >= 0 || errno != EINTR) return n;
    }
}

long long seek_to(const PictureFile& file, long long offset, int whence) {
    return ::_lseeki64(file.fd(), offset, whence);
}

long long file_length(const PictureFile& file) {
    struct _stat64 st {};
    if (::_fstat64(file.fd(), &st) != 0) return -1;
    return (long long)st.st_size;
}
