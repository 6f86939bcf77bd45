// What the Windows tests ask of Windows from inside wine, beside the game:
//   windows_probe console FILE         writes the console's output code page, then the
//                                      text the console window shows, line by line, to
//                                      FILE as UTF-8
//   windows_probe cancel-end CAPTION   sends the window captioned CAPTION what Windows
//                                      sends when a shutdown is asked for, then cancelled
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int write_console_state(const wchar_t* path) {
    std::FILE* out = _wfopen(path, L"wb");
    if (!out) return 1;
    std::fprintf(out, "%u\n", GetConsoleOutputCP());
    // The screen buffer is read as UTF-16, whatever the code page: what a reader sees.
    const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (screen != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(screen, &info)) {
        const SHORT width = info.dwSize.X;
        std::vector<wchar_t> line(std::size_t(width) + 1);
        for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
            DWORD read = 0;
            if (!ReadConsoleOutputCharacterW(screen, line.data(), DWORD(width), COORD{0, y}, &read)) break;
            while (read > 0 && line[read - 1] == L' ') --read;
            const int n = WideCharToMultiByte(CP_UTF8, 0, line.data(), int(read), nullptr, 0, nullptr, nullptr);
            std::string text(std::size_t(n > 0 ? n : 0), '\0');
            if (n > 0) WideCharToMultiByte(CP_UTF8, 0, line.data(), int(read), text.data(), n, nullptr, nullptr);
            std::fprintf(out, "%s\n", text.c_str());
        }
    }
    if (screen != INVALID_HANDLE_VALUE) CloseHandle(screen);
    return std::fclose(out) == 0 ? 0 : 1;
}

// The window is asked whether the session may end, and then told that it does not.
int cancel_end_of_session(const wchar_t* caption) {
    const HWND window = FindWindowW(nullptr, caption);
    if (!window) return 1;
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000, &answer))
        return 1;
    if (!SendMessageTimeoutW(window, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000, &answer))
        return 1;
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wstring(argv[1]) == L"console") return write_console_state(argv[2]);
    if (argc == 3 && std::wstring(argv[1]) == L"cancel-end") return cancel_end_of_session(argv[2]);
    return 2;
}
