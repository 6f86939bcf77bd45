// File appending: POSIX calls here, the wide-character CRT calls on Windows.
#include "file_append.h"

#include <cerrno>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace file_append {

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

bool cut_back(std::FILE* f, long long length) {
    if (length < 0) return false;
#if defined(_WIN32)
    return ::_chsize_s(::_fileno(f), length) == 0;
#else
    return ::ftruncate(::fileno(f), off_t(length)) == 0;
#endif
}

}  // namespace file_append
