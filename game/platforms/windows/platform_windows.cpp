// Windows platform, one of the three fillings of platform.h.
// Does: the capabilities of a window of its own, the executable's directory, the
// registry's font list, the DPI awareness, the console the banner goes to, and the
// ends from outside: Ctrl+C in that console, and the shutdown, restart or sign-out of
// the user's session.
// Does not: host a page (page() is null), or touch files itself
// (shared/platforms/windows.cpp, game/platforms/windows/picture_file_windows.cpp).
// Before <windows.h>, whose ERROR macro would clash with the palette's names.
#include "platform_utils.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <shlobj.h>
#include <windows.h>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <cstdlib>

#include "platform.h"
#include "windows_font_list.h"

namespace {

std::string to_utf8(const wchar_t* s, int length = -1) {
    if (!s) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, s, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s, length, out.data(), n, nullptr, nullptr);
    if (length < 0 && !out.empty()) out.pop_back();  // the terminating zero
    return out;
}

// The string values under HKEY\...\Fonts, in the registry's order.
void read_font_entries(HKEY root, std::vector<FontListEntry>& out) {
    HKEY key;
    if (RegOpenKeyExW(root, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        wchar_t name[16384];
        DWORD name_len = DWORD(std::size(name));
        BYTE data[2 * MAX_PATH * 4];
        DWORD data_len = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG r = RegEnumValueW(key, i, name, &name_len, nullptr, &type, data, &data_len);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) continue;
        data[data_len] = data[data_len + 1] = 0;
        std::wstring file(reinterpret_cast<const wchar_t*>(data));
        if (type == REG_EXPAND_SZ) {
            wchar_t expanded[MAX_PATH * 4];
            const DWORD n = ExpandEnvironmentStringsW(file.c_str(), expanded, DWORD(std::size(expanded)));
            if (n > 0 && n <= std::size(expanded)) file = expanded;
        }
        out.push_back({to_utf8(name, int(name_len)), to_utf8(file.c_str())});
    }
    RegCloseKey(key);
}

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::optional<std::filesystem::path> result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path) result = std::filesystem::path(path);
    CoTaskMemFree(path);
    return result;
}

// The console's output code page from before the banner's UTF-8; 0 while it is unchanged.
UINT console_code_page = 0;

// The console is the one the player's command prompt goes on in, and Korean output
// there is garbled under UTF-8 on a Korean system (code page 949): its own page goes
// back, unless something else changed it since.
void restore_console_code_page() {
    if (console_code_page == 0) return;
    std::fflush(stdout);
    if (GetConsoleOutputCP() == CP_UTF8) SetConsoleOutputCP(console_code_page);
    console_code_page = 0;
}

// A GUI program has no console of its own. Output that was redirected goes where it
// was sent; else, started from a console, the banner goes to that console, in UTF-8
// until the program ends.
void attach_console_output() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const bool redirected = out && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN;
    if (!redirected && AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!std::freopen("CONOUT$", "w", stdout)) return;
    }
    if (!GetConsoleWindow()) return;
    const UINT before = GetConsoleOutputCP();
    if (before == 0 || before == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
    console_code_page = before;
    std::atexit(restore_console_code_page);
}

}  // namespace

namespace platform {

std::string identifier() { return "win32"; }

const Capabilities& capabilities() {
    static const Capabilities own_window;
    return own_window;
}

std::filesystem::path program_dir() {
    static const std::filesystem::path dir = sdl_program_dir();
    return dir;
}

std::optional<SystemFont> find_system_font(const std::string& simplified_family) {
    std::vector<FontListEntry> entries;
    read_font_entries(HKEY_LOCAL_MACHINE, entries);
    read_font_entries(HKEY_CURRENT_USER, entries);
    std::vector<std::filesystem::path> dirs;
    if (auto fonts = known_folder(FOLDERID_Fonts)) dirs.push_back(*fonts);
    if (auto local = known_folder(FOLDERID_LocalAppData)) dirs.push_back(*local / "Microsoft" / "Windows" / "Fonts");
    return pick_regular_font(entries, dirs, simplified_family);
}

PageHost* page() { return nullptr; }

void session_rows_written() {}

// A program ended from outside finishes its session through the exit path.
void session_open_row(const std::string&) {}

// SDL_image's built-in decoder reads the PNG; it prints nothing, and a GUI program has
// no console for it anyway.
SDL_Surface* load_png(SDL_RWops* source) { return IMG_LoadPNG_RW(source); }

std::filesystem::path user_data_dir() {
    // %APPDATA%\Torivel, made by SDL.
    return sdl_user_data_dir();
}

// [SECTION] Ending from outside

namespace {

volatile LONG quit_asked = 0;
void (*exit_now_fn)() = nullptr;
// SDL's procedure of the game window, which handles every message but the session's end.
WNDPROC sdl_window_proc = nullptr;

// Ctrl+C or Ctrl+Break in the console the program was started from: the loop ends and
// the exit path closes the session, as the window close does.
BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    InterlockedExchange(&quit_asked, 1);
    return TRUE;
}

// Windows sends the end of the user's session (shutdown, restart, sign-out) straight to
// the window procedure, past SDL's message hook, and SDL makes no quit event of it. Once
// WM_ENDSESSION returns, Windows may end the process at any moment, so the exit path runs
// here, on the game's thread, from within its event polling. A wParam of 0 is a shutdown
// that was cancelled: the game goes on.
LRESULT CALLBACK game_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_ENDSESSION && wparam && exit_now_fn) {
        restore_console_code_page();
        exit_now_fn();
    }
    return CallWindowProcW(sdl_window_proc, window, message, wparam, lparam);
}

}  // namespace

// Windows has no display connection to lose; the window close reaches the game as SDL's
// quit event, the session's end through the game window's procedure.
void install_exit_handlers(void (*exit_now)()) {
    exit_now_fn = exit_now;
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool quit_requested() { return InterlockedCompareExchange(&quit_asked, 0, 0) != 0; }

void window_opened(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS) return;
    const HWND handle = info.info.win.window;
    const auto ours = reinterpret_cast<LONG_PTR>(game_window_proc);
    if (GetWindowLongPtrW(handle, GWLP_WNDPROC) == ours) return;
    // Every SDL window has the same procedure, so one saved one serves them all.
    if (const LONG_PTR previous = SetWindowLongPtrW(handle, GWLP_WNDPROC, ours))
        sdl_window_proc = reinterpret_cast<WNDPROC>(previous);
}

void prepare_process() {
    static bool done = false;
    if (done) return;
    done = true;
    // Looked up at run time: a missing library or function is simply skipped.
    if (HMODULE user32 = LoadLibraryW(L"user32.dll")) {
        using Fn = BOOL(WINAPI*)();
        if (auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware")))) fn();
    }
    attach_console_output();
}

}  // namespace platform
