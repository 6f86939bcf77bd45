// Desktop platform: the executable's directory, fontconfig's font list, no page.
#include <SDL.h>
#include <fontconfig/fontconfig.h>

#include "page_host.h"
#include "platform.h"
#include "platform_utils.h"

namespace platform {

// Answers the platform questions for a program that runs without a hosting page. The identifier is
// fixed when the program is compiled, the program directory is worked out once and kept, and a
// font lookup loads fontconfig's list anew and releases it before returning.
std::string identifier() {
#if defined(_WIN32)
    return "win32";
#elif defined(__APPLE__)
    return "darwin";
#elif defined(__linux__)
    return "linux";
#else
    return "unknown";
#endif
}

bool browser_build() { return false; }

std::filesystem::path program_dir() {
    // Worked out on the first call only, so a later change of the working directory does not move
    // it.
    static const std::filesystem::path dir = [] {
        std::filesystem::path result;
        if (char* base = SDL_GetBasePath()) {
            result = std::filesystem::u8path(base);
            SDL_free(base);
        } else {
            std::error_code ec;
            result = std::filesystem::current_path(ec);
        }
        return std::filesystem::absolute(result);
    }();
    return dir;
}

std::optional<std::filesystem::path> find_system_font(const std::string& simplified_family) {
    std::optional<std::filesystem::path> found;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return found;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, nullptr);
    // An empty pattern matches every installed font; the object set limits what is reported to
    // family and file.
    FcFontSet* fonts = pattern && objects ? FcFontList(config, pattern, objects) : nullptr;
    for (int i = 0; fonts && i < fonts->nfont && !found; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
        FcChar8* family = nullptr;
        // A font can carry several family names, so each is tried: "Noto Sans CJK KR" simplifies
        // to "notosanscjkkr".
        for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n)
            if (simplify_font_family(reinterpret_cast<const char*>(family)) == simplified_family) {
                // Copied into a path here because the string belongs to the font set destroyed
                // below.
                found = std::filesystem::path(reinterpret_cast<const char*>(file));
                break;
            }
    }
    if (fonts) FcFontSetDestroy(fonts);
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return found;
}

PageHost* page() { return nullptr; }

void session_rows_written() {}

}  // namespace platform
