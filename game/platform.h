// What each build's platform file provides: platform_desktop.cpp or platform_web.cpp,
// chosen by the build. Nothing else in the game asks which build it is in.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

class PageHost;

namespace platform {

// Lower-case identifier of the system ("linux", "win32", "darwin", "emscripten").
std::string identifier();
// True in the browser build.
bool browser_build();
// The directory holding the program's own files.
std::filesystem::path program_dir();
// A font file of the installed family whose simplified name is `simplified_family`.
std::optional<std::filesystem::path> find_system_font(const std::string& simplified_family);
// The hosting page, or null when there is none.
PageHost* page();
// Called after session rows reached the file.
void session_rows_written();

}  // namespace platform
