// What each build's platform file provides (platforms/desktop/platform_desktop.cpp,
// platforms/windows/platform_windows.cpp or platforms/web/platform_web.cpp, chosen by the
// build). The engine learns what differs between the builds from capabilities(), a
// table each platform fills, and never asks which build it is in.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

class PageHost;
struct SDL_Surface;
struct SDL_RWops;
struct SDL_Window;

namespace platform {

// Lower-case identifier of the system ("linux", "win32", "darwin", "emscripten").
std::string identifier();
// What the engine needs to know of the place it runs in. The defaults are a program
// in a window of its own (the desktop and Windows builds); the browser build fills
// its own (platforms/web/web_capabilities.h). Tests hand the engine another table
// through set_capabilities (platform_utils.h).
struct Capabilities {
    // The hosting page lays the texts over the canvas: the canvas shows no labels,
    // prompt or top bar, and the texts reach the page as content blocks and records.
    bool page_draws_texts = false;
    // The window takes its size from the display and the user can resize it; without
    // it the screen stays 1440 x 900 and the page scales the canvas.
    bool window_resizes = true;
    // The finished frame goes to the window without OpenGL (SDL's framebuffer hint).
    bool present_without_gl = true;
    // Where a pointer lies on the canvas comes from the page's metrics: SDL's own
    // positions of a canvas the page scales are not to be trusted.
    bool page_maps_pointer = false;
    // The most frames the feedback after an answer shows; absent, the engine's own
    // length (FEEDBACK_DURATION) serves.
    std::optional<int> feedback_frames;

    friend bool operator==(const Capabilities&, const Capabilities&) = default;
};
const Capabilities& capabilities();
// The directory holding the program's own files.
std::filesystem::path program_dir();
// A font file and the face in it to open: a collection holds several faces.
struct SystemFont {
    std::filesystem::path file;
    long index = 0;
};
// The regular face of the installed family whose simplified name is `simplified_family`.
std::optional<SystemFont> find_system_font(const std::string& simplified_family);
// The hosting page, or null when there is none.
PageHost* page();
// Called after session rows reached the file.
void session_rows_written();
// The open session's row as it would read if the session stopped now, given each time
// the session opens or its counters change. The browser keeps it, so that a page that
// is ended without warning (a phone ending a background tab, a crash) still leaves the
// session's row on the next visit; the session's own finish takes its place.
void session_open_row(const std::string& row);
// Decodes a PNG read from `source` (left open), or null; no other format is tried.
// Nothing reaches the console, whatever the file holds.
SDL_Surface* load_png(SDL_RWops* source);
// The user's own data folder for Torivel, where rows go at exit when the program's
// folder cannot take them; empty when there is none.
std::filesystem::path user_data_dir();
// Process-wide preparation before anything reads the display: on a Linux desktop
// SDL_AUDIODRIVER when absent (each call), on Windows the DPI awareness and a
// console for the banner (the first call does the work).
void prepare_process();

// Makes the signals that end a terminal session or ask the program to quit (TERM, INT,
// HUP, QUIT), and a display that goes away, end the game through its exit path. The
// loop learns of them from quit_requested(). When the display connection is lost, or
// Windows ends the user's session, the loop cannot go on: `exit_now` then runs the exit
// path itself and must not return.
// A signal that was already ignored when the program started stays ignored (nohup).
void install_exit_handlers(void (*exit_now)());
// True once a signal or the display asked the program to end.
bool quit_requested();
// The game's window is open. On Windows it then hears of a shutdown, restart or
// sign-out, which ends the game through `exit_now` before Windows ends the process.
void window_opened(SDL_Window* window);

}  // namespace platform
