// What the Windows tests ask of Windows from inside wine, beside the game:
//   windows_probe cancel-end CAPTION   sends the window captioned CAPTION what Windows
//                                      sends when a shutdown is asked for, then cancelled
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

namespace {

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
    if (argc == 3 && std::wstring(argv[1]) == L"cancel-end") return cancel_end_of_session(argv[2]);
    return 2;
}
