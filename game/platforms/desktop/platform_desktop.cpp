// Desktop platform (Linux, macOS), one of the three fillings of platform.h.
// Does: the capabilities of a window of its own, the executable's directory,
// fontconfig's font list, SDL's per-user folder, SDL_AUDIODRIVER on Linux, and the
// signals and X display errors that end the program from outside.
// Does not: host a page (page() is null), keep the record anywhere but the session
// file, or touch files itself (shared/platforms/posix.cpp,
// game/platforms/posix/picture_file_posix.cpp).
#include <SDL.h>
#include <SDL_image.h>
#if defined(TORIVEL_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#if TORIVEL_X11
#include <X11/Xlib.h>
#endif

#include "platform.h"
#include "platform_utils.h"

namespace platform {

std::string identifier() {
#if defined(__APPLE__)
    return "darwin";
#elif defined(__linux__)
    return "linux";
#else
    return "unknown";
#endif
}

const Capabilities& capabilities() {
    static const Capabilities own_window;
    return own_window;
}

std::filesystem::path program_dir() {
    static const std::filesystem::path dir = sdl_program_dir();
    return dir;
}

#if defined(TORIVEL_HAVE_FONTCONFIG)
namespace {

bool family_matches(FcPattern* font, const std::string& simplified_family) {
    FcChar8* family = nullptr;
    for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &family) == FcResultMatch; ++n)
        if (simplify_font_family(reinterpret_cast<const char*>(family)) == simplified_family) return true;
    return false;
}

std::optional<SystemFont> font_of(FcPattern* font) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
    int index = 0;
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    return SystemFont{std::filesystem::path(reinterpret_cast<const char*>(file)), index};
}

// The family's name as the installed fonts spell it, and one of its faces.
std::optional<std::pair<std::string, SystemFont>> installed_family(FcConfig* config,
                                                                   const std::string& simplified_family) {
    std::optional<std::pair<std::string, SystemFont>> found;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, nullptr);
    FcFontSet* fonts = pattern && objects ? FcFontList(config, pattern, objects) : nullptr;
    for (int i = 0; fonts && i < fonts->nfont && !found; ++i) {
        FcChar8* family = nullptr;
        for (int n = 0; !found && FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n)
            if (simplify_font_family(reinterpret_cast<const char*>(family)) == simplified_family)
                if (const auto font = font_of(fonts->fonts[i]))
                    found.emplace(reinterpret_cast<const char*>(family), *font);
    }
    if (fonts) FcFontSetDestroy(fonts);
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    return found;
}

}  // namespace

std::optional<SystemFont> find_system_font(const std::string& simplified_family) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return std::nullopt;
    std::optional<SystemFont> found;
    if (const auto family = installed_family(config, simplified_family)) {
        // Fontconfig picks the family's regular face: upright, normal weight and width,
        // with the face's index inside a collection.
        found = family->second;
        FcPattern* pattern = FcPatternCreate();
        if (pattern &&
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family->first.c_str())) &&
            FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR) &&
            FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN) &&
            FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL) &&
            FcConfigSubstitute(config, pattern, FcMatchPattern)) {
            FcDefaultSubstitute(pattern);
            FcResult result = FcResultNoMatch;
            if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
                if (family_matches(match, simplified_family))
                    if (const auto font = font_of(match)) found = font;
                FcPatternDestroy(match);
            }
        }
        if (pattern) FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    return found;
}

#else
// Built without fontconfig (a Mac, say): no system lookup, the built-in font serves.
std::optional<SystemFont> find_system_font(const std::string&) { return std::nullopt; }
#endif

PageHost* page() { return nullptr; }

void session_rows_written() {}

// A program ended from outside finishes its session through the exit path.
void session_open_row(const std::string&) {}

void prepare_process() {
#if defined(__linux__)
    ::setenv("SDL_AUDIODRIVER", "pulseaudio", 0);  // a user's own choice stays
#endif
}

// [SECTION] Ending from outside

namespace {

volatile std::sig_atomic_t quit_asked = 0;
void (*exit_now_fn)() = nullptr;

void on_signal(int) { quit_asked = 1; }

#if TORIVEL_X11
// An X protocol error, such as BadWindow once another client destroyed our window.
// Xlib's own handler would end the process with status 1; the loop ends instead.
int on_x_error(Display*, XErrorEvent*) {
    quit_asked = 1;
    return 0;
}

// The connection to the X server is gone (the server ended or closed it). Nothing can
// be drawn or read any more and Xlib ends the process if this returns: the exit path
// runs from here.
int on_x_io_error(Display*) {
    if (exit_now_fn) exit_now_fn();
    std::_Exit(0);
}
#endif

}  // namespace

void install_exit_handlers(void (*exit_now)()) {
    exit_now_fn = exit_now;
    // Installed before SDL starts, which then leaves TERM and INT to us.
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = on_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(sig, &action, nullptr);
    }
#if TORIVEL_X11
    // Xlib's handlers are process-wide: SDL's own error handler hands on to this one.
    XSetErrorHandler(on_x_error);
    XSetIOErrorHandler(on_x_io_error);
#endif
}

bool quit_requested() { return quit_asked != 0; }

void window_opened(SDL_Window*) {}

// [SECTION] Pictures

namespace {

// Points standard error at the null device for its lifetime. The system's PNG
// decoder prints its errors and warnings there, and only the banner may reach the
// console. Used only around a decode, on the game's one thread.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        saved_ = null_fd >= 0 ? ::fcntl(2, F_DUPFD_CLOEXEC, 3) : -1;
        if (saved_ >= 0 && ::dup2(null_fd, 2) < 0) ::close(saved_), saved_ = -1;
        if (null_fd >= 0) ::close(null_fd);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

}  // namespace

SDL_Surface* load_png(SDL_RWops* source) {
    QuietStderr quiet;
    return IMG_LoadPNG_RW(source);
}

std::filesystem::path user_data_dir() {
    // ~/.local/share/Torivel on Linux, %APPDATA%\Torivel on Windows,
    // ~/Library/Application Support/Torivel on macOS. SDL creates it.
    return sdl_user_data_dir();
}

}  // namespace platform
