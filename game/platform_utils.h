// Platform name and environment, the base directory, fonts, and pointer positions.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <filesystem>
#include <optional>
#include <string>

#include "constants.h"
#include "platform.h"

// [SECTION] Platform.
// Lower-case identifier of the system the build runs on ("linux", "win32", "darwin", "emscripten").
std::string platform_id();
std::string platform_name(const std::string& id);
std::string get_platform();
bool is_windows();
bool is_macos();
bool is_linux();
// What the build offers the engine (platform.h): the platform's own table, or the
// one a test handed over. Native tests hand over the browser's to exercise its
// behaviour; nullopt goes back to the platform's.
const platform::Capabilities& capabilities();
void set_capabilities(std::optional<platform::Capabilities> table);
// The platform's preparation of the process (platform::prepare_process): SDL_AUDIODRIVER
// on Linux desktops when absent, the DPI call on Windows.
void setup_environment();
// Starts the display layer. False when no display can be opened: SDL's off-screen and
// dummy drivers count only when SDL_VIDEODRIVER asks for them.
bool init_display_layer();
// The logical screen size: from the display for a window of its own, 1440 x 900 where
// the page sizes the canvas.
ScreenSize get_optimal_screen_size();
void print_banner();

// [SECTION] Resources.
// The directory the program's own files lie in: the executable's directory.
std::filesystem::path get_base_dir();
void set_base_dir(const std::filesystem::path& dir);  // tests, and the browser build
std::filesystem::path get_resource_path(const std::filesystem::path& relative_path);
// The path as UTF-8, which SDL's file functions take on every platform, and back.
std::string path_to_utf8(const std::filesystem::path& path);
std::filesystem::path path_from_utf8(const char* text);
// SDL's folder of the executable (the working directory when SDL cannot tell),
// and SDL's per-user folder for Torivel (empty when there is none).
std::filesystem::path sdl_program_dir();
std::filesystem::path sdl_user_data_dir();

// [SECTION] Fonts.
std::optional<std::filesystem::path> get_font_path();
std::string get_font_name();
// Lower-case letters and digits only, as system font families are compared.
std::string simplify_font_family(const std::string& family);
// Whether `font` can show Korean: it has the glyphs of a short Korean text and draws them.
bool draws_hangul(TTF_Font* font);
// Never null: the first font candidate, then the system family, then the built-in font.
TTF_Font* load_ui_font(int size);
// Opens the built-in Korean font at `size`.
TTF_Font* open_default_font(int size);

// [SECTION] Pointer positions.
struct Point {
    int x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};
double clamp(double value, double minimum, double maximum);
std::optional<Point> get_touch_pos(const SDL_Event& event, SDL_Surface* screen);
std::optional<Point> map_web_client_to_screen(SDL_Surface* screen, double client_x, double client_y);
