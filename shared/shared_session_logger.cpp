// Session log: rows are built at finish and appended, with the header when the file is empty.
#include "shared_session_logger.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <utility>

#include "file_append.h"
#include "local_time.h"

namespace {

const char* const COUNTERS[] = {"levels_cleared", "correct_actions", "wrong_actions",
                                "hints_used",     "restarts",        "score"};

// What goes before the rows, chosen from the file as it is once the lock is
// held: the header for an empty file, the line end that a last line edited by
// hand (or cut short) lacks, so that the first row stands on a line of its own.
std::string lead_in(long long length, int last_byte, const std::string& header) {
    if (length == 0) return header;
    if (length < 0 || last_byte == '\n') return "";
    return last_byte == '\r' ? "\n" : "\r\n";
}

// Appends `rows` to `path` and forces them to the disk, with `header` first when
// the file is empty. False on any failure; a failed write takes back its own
// bytes and nothing else. The write, the sync and the taking back hold the file's
// lock, so that two copies of the game never interleave or cut away each other's
// rows. The lock is waited for `lock_wait` at most: a lock still held elsewhere
// after that is a failure, the rows kept for the next try, unless
// `past_a_held_lock` asks for them to be written without it, as a file system
// without locks always has them: one copy is the usual case.
// Only a plain file is written: a pipe at the path would block the game and a
// device would swallow the rows, so either counts as a file that cannot be written.
bool append_durably(const std::filesystem::path& path, const std::string& header, const std::string& rows,
                    std::chrono::milliseconds lock_wait, bool past_a_held_lock) {
    file_append::Appending file;
    if (!file.open(path, lock_wait, past_a_held_lock)) return false;
    // The length once the lock is held: another copy may have written meanwhile.
    const std::optional<long long> before = file.length();
    bool ok = before.has_value();
    std::size_t written = 0;
    if (ok) ok = file.write(lead_in(*before, file.last_byte(*before), header) + rows, written);
    bool synced = false;
    if (ok) {
        const file_append::Appending::Sync sync = file.sync();
        synced = sync == file_append::Appending::Sync::done;
        ok = sync != file_append::Appending::Sync::failed;
    }
    if (!ok && written > 0) file.take_back(written);
    // Once synced the row is on the disk: a failing close must not make it look
    // unwritten, or the retry would write it a second time.
    const bool closed = file.close();
    return ok && (closed || synced);
}

}  // namespace

std::string format_local_timestamp(SessionLogger::Clock::time_point t) {
    const std::time_t secs = SessionLogger::Clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
    const std::tm local = local_time(secs);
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
    tell_open_row();
}

void SessionLogger::increment(const std::string& key, long long amount) {
    if (!active) return;
    metrics[key] += amount;
    tell_open_row();
}

void SessionLogger::set_metric(const std::string& key, long long value) {
    if (!active) return;
    metrics[key] = value;
    tell_open_row();
}

std::string SessionLogger::row_at(const std::string& status, Clock::time_point started, Clock::time_point ended) const {
    const long long duration =
        std::chrono::duration_cast<std::chrono::seconds>(ended - started).count();  // truncates toward zero
    auto metric = [&](const char* name) {
        const auto it = metrics.find(name);
        return std::to_string(it == metrics.end() ? 0 : it->second);
    };
    const auto lang = metadata.find("language");
    const std::vector<std::string> fields = {game_key,
                                             status,
                                             format_local_timestamp(started),
                                             format_local_timestamp(ended),
                                             std::to_string(duration),
                                             lang == metadata.end() ? "ko" : lang->second,
                                             metric("levels_cleared"),
                                             metric("correct_actions"),
                                             metric("wrong_actions"),
                                             metric("hints_used"),
                                             metric("restarts"),
                                             metric("score")};
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) row += (i ? "," : "") + csv_field(fields[i]);
    return row;
}

std::string SessionLogger::open_row(const std::string& status) const {
    if (!active || !started_at) return {};
    return row_at(status, *started_at, now_());
}

void SessionLogger::tell_open_row() const {
    if (on_open_row && active && started_at) on_open_row(open_row("stopped"));
}

void SessionLogger::finish(const std::string& status) {
    if (!active || !started_at) return;
    pending_.push_back(row_at(status, *started_at, now_()) + "\r\n");

    active = false;
    started_at.reset();
    metrics.clear();
    metadata.clear();
    flush_pending();
}

bool SessionLogger::flush_pending(std::chrono::milliseconds lock_wait) {
    if (pending_.empty()) return true;
    last_try_ = now_();
    return write_pending(log_dir, lock_wait, false);
}

bool SessionLogger::retry_pending() {
    if (pending_.empty()) return false;
    const Clock::time_point now = now_();
    // A clock set back counts as time passed, or the rows would wait for hours.
    if (now - last_try_ < RETRY_INTERVAL && now >= last_try_) return false;
    return flush_pending();
}

bool SessionLogger::flush_pending_to(const std::filesystem::path& dir, std::chrono::milliseconds lock_wait) {
    return pending_.empty() || write_pending(dir, lock_wait, false);
}

bool SessionLogger::flush_at_exit(const std::function<std::filesystem::path()>& fallback_dir) {
    if (flush_pending(EXIT_LOCK_WAIT)) return true;
    // A read-only install, or a log file that another program keeps locked.
    const std::filesystem::path fallback = fallback_dir ? fallback_dir() : std::filesystem::path();
    if (!fallback.empty() && flush_pending_to(fallback, EXIT_LOCK_WAIT)) return true;
    // Both files locked by others past the wait: the rows are written without the
    // lock rather than lost, in one append of whole rows at the file's end. What is
    // given up is the guard against a writer at that very moment: the file could
    // then get a second header, or where appends are not atomic (Windows) the
    // rows could meet the other writer's bytes.
    if (!fallback.empty() && write_pending(fallback, std::chrono::milliseconds(0), true)) return true;
    return write_pending(log_dir, std::chrono::milliseconds(0), true);
}

bool SessionLogger::write_pending(const std::filesystem::path& dir, std::chrono::milliseconds lock_wait,
                                  bool past_a_held_lock) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::string rows;
    for (const std::string& row : pending_) rows += row;
    // A file left empty by a failed first write gets its header with the next one.
    if (!append_durably(dir / (game_key + "_sessions.csv"), std::string(HEADER) + "\r\n", rows, lock_wait,
                        past_a_held_lock))
        return false;
    pending_.clear();
    if (on_rows_written) on_rows_written();
    return true;
}
