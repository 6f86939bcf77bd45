// Session log: rows are built at finish and appended with a header when the file is new.
#include "shared_session_logger.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

const char* const COUNTERS[] = {"levels_cleared", "correct_actions", "wrong_actions", "hints_used", "restarts",
                                "score"};

// Appends `text` to `path` and forces it to the disk. False on any failure;
// a failed write leaves what was there before (a partial tail is cut off again).
bool append_durably(const std::filesystem::path& path, const std::string& text) {
    std::FILE* f = std::fopen(path.string().c_str(), "ab");
    if (!f) return false;
    const long before = std::ftell(f);
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0;
#if !defined(_WIN32)
    if (ok) ok = ::fsync(::fileno(f)) == 0 || errno == EINVAL;
    if (!ok && before >= 0) {
        if (::ftruncate(::fileno(f), before) != 0) { /* nothing more can be done */ }
    }
#endif
    return std::fclose(f) == 0 && ok;
}

}  // namespace

std::string format_local_timestamp(SessionLogger::Clock::time_point t) {
    const std::time_t secs = SessionLogger::Clock::to_time_t(
        std::chrono::floor<std::chrono::seconds>(t));
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &secs);
#else
    localtime_r(&secs, &local);
#endif
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return buf;
}

std::string csv_field(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

SessionLogger::SessionLogger(std::string key, std::filesystem::path dir, Now now)
    : game_key(std::move(key)), log_dir(std::move(dir)), now_(std::move(now)) {}

std::filesystem::path SessionLogger::file_path() const { return log_dir / (game_key + "_sessions.csv"); }

void SessionLogger::start(const std::string& language) {
    std::error_code ec;
    std::filesystem::create_directories(log_dir, ec);  // a failure shows up, and is kept, at finish
    active = true;
    started_at = now_();
    metrics.clear();
    for (const char* name : COUNTERS) metrics[name] = 0;
    metadata = {{"language", language}};
}

void SessionLogger::increment(const std::string& key, long long amount) {
    if (active) metrics[key] += amount;
}

void SessionLogger::set_metric(const std::string& key, long long value) {
    if (active) metrics[key] = value;
}

void SessionLogger::finish(const std::string& status) {
    if (!active || !started_at) return;
    const Clock::time_point ended = now_();
    const long long duration =
        std::chrono::duration_cast<std::chrono::seconds>(ended - *started_at).count();  // truncates toward zero
    auto metric = [&](const char* name) {
        const auto it = metrics.find(name);
        return std::to_string(it == metrics.end() ? 0 : it->second);
    };
    const auto lang = metadata.find("language");
    const std::vector<std::string> fields = {
        game_key,        status,
        format_local_timestamp(*started_at),
        format_local_timestamp(ended),
        std::to_string(duration),
        lang == metadata.end() ? "ko" : lang->second,
        metric("levels_cleared"), metric("correct_actions"), metric("wrong_actions"),
        metric("hints_used"),     metric("restarts"),        metric("score")};
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) row += (i ? "," : "") + csv_field(fields[i]);
    pending_.push_back(row + "\r\n");

    active = false;
    started_at.reset();
    metrics.clear();
    metadata.clear();
    flush_pending();
}

bool SessionLogger::flush_pending() {
    if (pending_.empty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(log_dir, ec);
    const std::filesystem::path path = file_path();
    const bool existed = std::filesystem::exists(path, ec);
    std::string text = existed ? "" : std::string(HEADER) + "\r\n";
    for (const std::string& row : pending_) text += row;
    if (!append_durably(path, text)) {
        // A new file that could not take its header and rows must not stay behind
        // empty: the next write would then leave out the header.
        if (!existed) std::filesystem::remove(path, ec);
        return false;
    }
    pending_.clear();
    if (on_rows_written) on_rows_written();
    return true;
}
