// Platform name and environment, base directory, font choice and pointer positions.
#include "platform_utils.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <system_error>

#include "default_font.h"
#include "language.h"
#include "page_host.h"
#include "platform.h"

// [SECTION] Platform

namespace {
std::optional<platform::Capabilities> capabilities_override;
std::optional<std::filesystem::path> base_dir_override;
PageHost* page_override = nullptr;
bool page_overridden = false;

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
}  // namespace

std::string platform_id() { return platform::identifier(); }

std::string platform_name(const std::string& id) {
    if (starts_with(id, "win")) return "Windows";
    if (starts_with(id, "darwin")) return "macOS";
    if (starts_with(id, "linux")) return "Linux";
    return id;
}

std::string get_platform() { return platform_name(platform_id()); }
bool is_windows() { return starts_with(platform_id(), "win"); }
bool is_macos() { return starts_with(platform_id(), "darwin"); }
bool is_linux() { return starts_with(platform_id(), "linux"); }

const platform::Capabilities& capabilities() {
    return capabilities_override ? *capabilities_override : platform::capabilities();
}
void set_capabilities(std::optional<platform::Capabilities> table) { capabilities_override = table; }

PageHost* page_host() { return page_overridden ? page_override : platform::page(); }
void set_page_host(PageHost* host) {
    page_override = host;
    page_overridden = true;
}

void setup_environment() { platform::prepare_process(); }

bool init_display_layer() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // With no display SDL falls back to a driver that shows nothing, and the game would
    // run unseen for ever. Such a driver counts only when it was asked for.
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (asked && *asked) return true;
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver ? driver : "";
    if (name == "offscreen" || name == "dummy" || name == "evdev") {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_SetError("no display");
        return false;
    }
    return true;
}

ScreenSize get_optimal_screen_size() {
    if (!capabilities().window_resizes) return {1440, 900};
    if (!init_display_layer()) return {1440, 900};
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return {1440, 900};
    return logical_size_for_desktop(mode.w, mode.h);
}

void print_banner() {
    const std::string rule(60, '=');
    std::cout << rule << '\n'
              << GAME_TITLE << '\n'
              << GAME_SUBTITLE << '\n'
              << rule << '\n'
              << "현재 플랫폼: " << get_platform() << '\n'
              << std::flush;
}

// [SECTION] Resources

std::filesystem::path get_base_dir() { return base_dir_override.value_or(platform::program_dir()); }
void set_base_dir(const std::filesystem::path& dir) { base_dir_override = dir; }

std::filesystem::path get_resource_path(const std::filesystem::path& relative_path) {
    return get_base_dir() / relative_path;
}

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

std::filesystem::path path_from_utf8(const char* text) {
    const std::string s(text ? text : "");
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

std::filesystem::path sdl_program_dir() {
    std::filesystem::path result;
    if (char* base = SDL_GetBasePath()) {
        result = path_from_utf8(base);
        SDL_free(base);
    } else {
        std::error_code ec;
        result = std::filesystem::current_path(ec);
    }
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(result, ec);
    return ec ? result : absolute;
}

std::filesystem::path sdl_user_data_dir() {
    std::filesystem::path dir;
    if (char* pref = SDL_GetPrefPath("", "Torivel")) {
        dir = path_from_utf8(pref);
        SDL_free(pref);
    }
    return dir;
}

// [SECTION] Fonts

std::optional<std::filesystem::path> get_font_path() {
    const std::filesystem::path candidates[] = {std::filesystem::path("assets") / "fonts" / "malgun.ttf", "malgun.ttf",
                                                "NotoSansKR-VF.ttf"};
    for (const auto& candidate : candidates) {
        std::filesystem::path full = get_resource_path(candidate);
        std::error_code ec;
        if (std::filesystem::exists(full, ec)) return full;
    }
    return std::nullopt;
}

std::string get_font_name() {
    if (is_windows()) return "malgungothic";
    if (is_macos()) return "applegothic";
    return "notosanscjkkr";
}

std::string simplify_font_family(const std::string& family) {
    std::string out;
    for (unsigned char c : family) {
        if (c >= 'A' && c <= 'Z') out += char(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += char(c);
    }
    return out;
}

TTF_Font* open_default_font(int size) {
    SDL_RWops* rw = SDL_RWFromConstMem(DEFAULT_FONT_DATA, int(DEFAULT_FONT_SIZE));
    return rw ? TTF_OpenFontRW(rw, 1, size) : nullptr;
}

bool draws_hangul(TTF_Font* font) {
    if (!font) return false;
    // A short text the game shows; a font without these glyphs, or one whose glyphs
    // cannot be read (a file cut short opens but draws nothing), shows no Korean.
    const char* const sample = "그림 이름";
    for (const char32_t cp : {U'그', U'림', U'이', U'름'})
        if (!TTF_GlyphIsProvided32(font, Uint32(cp))) return false;
    SDL_Surface* text = TTF_RenderUTF8_Blended(font, sample, SDL_Color{0, 0, 0, 255});
    if (!text) return false;
    bool ink = false;
    if (text->format->BytesPerPixel == 4 && SDL_LockSurface(text) == 0) {
        for (int y = 0; y < text->h && !ink; ++y) {
            const auto* row =
                reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(text->pixels) + y * text->pitch);
            for (int x = 0; x < text->w && !ink; ++x) ink = (row[x] & text->format->Amask) != 0;
        }
        SDL_UnlockSurface(text);
    }
    SDL_FreeSurface(text);
    return ink;
}

namespace {
// The font, when it can show Korean; otherwise it is closed and null returned.
TTF_Font* if_it_draws_hangul(TTF_Font* font) {
    if (draws_hangul(font)) return font;
    if (font) TTF_CloseFont(font);
    return nullptr;
}
}  // namespace

TTF_Font* load_ui_font(int size) {
    if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
    // The first candidate that exists is the only file tried: one that will not open
    // as a font, or cannot show Korean, sends us to the system family, not to the later
    // candidates.
    if (const auto path = get_font_path())
        if (TTF_Font* font = if_it_draws_hangul(TTF_OpenFont(path_to_utf8(*path).c_str(), size))) return font;
    if (const auto system = platform::find_system_font(get_font_name()))
        if (TTF_Font* font =
                if_it_draws_hangul(TTF_OpenFontIndex(path_to_utf8(system->file).c_str(), size, system->index)))
            return font;
    return open_default_font(size);
}

// [SECTION] Pointer positions

double clamp(double value, double minimum, double maximum) { return std::max(minimum, std::min(maximum, value)); }

std::optional<Point> map_web_client_to_screen(SDL_Surface* screen, double client_x, double client_y) {
    PageHost* page = page_host();
    if (!page || !screen) return std::nullopt;
    std::optional<CanvasMetrics> m;
    try {
        m = page->canvas_metrics();
    } catch (...) {
        return std::nullopt;
    }
    if (!m || !m->left || !m->top || !m->width || !m->height || *m->width == 0 || *m->height == 0) return std::nullopt;
    const double rx = clamp((client_x - *m->left) / *m->width, 0.0, 1.0);
    const double ry = clamp((client_y - *m->top) / *m->height, 0.0, 1.0);
    return Point{int(rx * screen->w), int(ry * screen->h)};
}

std::optional<Point> get_touch_pos(const SDL_Event& event, SDL_Surface* screen) {
    if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP)
        return Point{event.button.x, event.button.y};
    const bool finger = event.type == SDL_FINGERDOWN || event.type == SDL_FINGERUP || event.type == SDL_FINGERMOTION;
    if (capabilities().page_maps_pointer) {
        if (PageHost* page = page_host()) {
            std::optional<CanvasMetrics> m;
            try {
                m = page->canvas_metrics();
            } catch (...) {}
            if (m) {
                if (m->clientX && m->clientY)
                    if (auto p = map_web_client_to_screen(screen, *m->clientX, *m->clientY)) return p;
                if (finger && m->viewportWidth && m->viewportHeight && *m->viewportWidth != 0 &&
                    *m->viewportHeight != 0)
                    if (auto p = map_web_client_to_screen(screen, event.tfinger.x * *m->viewportWidth,
                                                          event.tfinger.y * *m->viewportHeight))
                        return p;
            }
        }
    }
    if (finger && screen)
        return Point{int(clamp(event.tfinger.x, 0, 1) * screen->w), int(clamp(event.tfinger.y, 0, 1) * screen->h)};
    return std::nullopt;
}
