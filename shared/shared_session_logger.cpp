// Session log: rows are built at finish and appended with a header when the file is new.
#include "shared_session_logger.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#include "file_append.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const char* const COUNTERS[] = {"levels_cleared", "correct_actions", "wrong_actions", "hints_used", "restarts",
                                "score"};

#if !defined(_WIN32)
bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}
#endif

// Appends `text` to `path` and forces it to the disk. False on any failure;
// a failed write leaves what was there before (a partial tail is cut off again).
// Only a plain file is written: a pipe at the path would block the game and a
// device would swallow the rows, so either counts as a file that cannot be written.
// A file whose last line lacks its end (edited by hand, or cut short) gets the
// line end first, so that the new row stands on a line of its own.
bool append_durably(const std::filesystem::path& path, const std::string& text) {
#if defined(_WIN32)
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) return false;
    std::FILE* f = file_append::open(path);  // wide-character name: Hangul and spaces in the path
    if (!f) return false;
    // The length from the file itself: an append stream reports position 0 until it writes.
    const long long before = file_append::end_offset(f);
    std::string joint;
    if (before > 0 && std::fseek(f, -1, SEEK_END) == 0) {
        const int last = std::fgetc(f);
        joint = last == '\n' ? "" : last == '\r' ? "\n" : "\r\n";
    }
    std::fseek(f, 0, SEEK_END);
    const std::string all = joint + text;
    bool ok = std::fwrite(all.data(), 1, all.size(), f) == all.size() && std::fflush(f) == 0;
    if (ok) ok = file_append::sync(f);
    if (!ok && before >= 0) {
        if (!file_append::cut_back(f, before)) { /* nothing more can be done */ }
    }
    return std::fclose(f) == 0 && ok;
#else
    // O_NONBLOCK: opening a pipe nobody reads fails at once instead of waiting.
    const int flags = O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = ::open(path.c_str(), O_RDWR | flags, 0644);
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | flags, 0644);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::string joint;
    char last = '\n';
    if (st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1)
        joint = last == '\n' ? "" : last == '\r' ? "\n" : "\r\n";
    bool ok = write_all(fd, joint + text);
    if (ok) ok = ::fsync(fd) == 0 || errno == EINVAL;
    if (!ok && ::ftruncate(fd, st.st_size) != 0) { /* nothing more can be done */ }
    return ::close(fd) == 0 && ok;
#endif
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
    last_try_ = now_();
    return write_pending(log_dir);
}

bool SessionLogger::retry_pending() {
    if (pending_.empty()) return false;
    const Clock::time_point now = now_();
    // A clock set back counts as time passed, or the rows would wait for hours.
    if (now - last_try_ < RETRY_INTERVAL && now >= last_try_) return false;
    return flush_pending();
}

bool SessionLogger::flush_pending_to(const std::filesystem::path& dir) {
    return pending_.empty() || write_pending(dir);
}

bool SessionLogger::write_pending(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::filesystem::path path = dir / (game_key + "_sessions.csv");
    const bool existed = std::filesystem::exists(path, ec);
    std::string text = existed ? "" : std::string(HEADER) + "\r\n";
    for (const std::string& row : pending_) text += row;
    if (!append_durably(path, text)) {
        // A new file that could not take its header and rows must not stay behind
        // empty: the next write would then leave out the header.
        if (!existed && !std::filesystem::is_symlink(path, ec)) std::filesystem::remove(path, ec);
        return false;
    }
    pending_.clear();
    if (on_rows_written) on_rows_written();
    return true;
}
