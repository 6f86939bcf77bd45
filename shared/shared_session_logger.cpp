// Session log: rows are built at finish and appended, with the header when the file is empty.
#include "shared_session_logger.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <utility>

#include "file_append.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const char* const COUNTERS[] = {"levels_cleared", "correct_actions", "wrong_actions",
                                "hints_used",     "restarts",        "score"};

#if !defined(_WIN32)
using Steady = std::chrono::steady_clock;

std::chrono::milliseconds time_left(Steady::time_point give_up) {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::ceil<std::chrono::milliseconds>(give_up - Steady::now()));
}

// Writes all of `text`, counting in `done` what reached the file.
bool write_all(int fd, const std::string& text, std::size_t& done) {
    done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}
#endif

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
#if defined(_WIN32)
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) return false;
    std::FILE* f = file_append::open(path);  // wide-character name: Hangul and spaces in the path
    if (!f) return false;
    // Unbuffered: a failed write leaves nothing in the stream to land after the cut.
    std::setvbuf(f, nullptr, _IONBF, 0);
    const int fd = ::_fileno(f);
    const file_append::Lock lock = file_append::lock(fd, lock_wait);
    if (lock == file_append::Lock::busy && !past_a_held_lock) {
        std::fclose(f);
        return false;
    }
    const bool locked = lock == file_append::Lock::held;
    // The length from the file itself: an append stream reports position 0 until it writes.
    const long long before = file_append::end_offset(f);
    int last = '\n';
    if (before > 0 && std::fseek(f, -1, SEEK_END) == 0) last = std::fgetc(f);
    std::fseek(f, 0, SEEK_END);
    const std::string all = lead_in(before, last, header) + rows;
    const std::size_t written = std::fwrite(all.data(), 1, all.size(), f);
    bool ok = written == all.size() && std::fflush(f) == 0;
    if (ok) ok = file_append::sync(f);
    const bool synced = ok;
    if (!ok && written > 0) {
        const long long end = ::_telli64(fd);  // an append stream writes at the end, whoever wrote before
        if (!file_append::cut_out(fd, end - (long long)written, (long long)written)) { /* nothing more can be done */
        }
    }
    if (locked) file_append::unlock(fd);
    // Once synced the row is on the disk: a failing close must not make it look
    // unwritten, or the retry would write it a second time.
    const bool closed = std::fclose(f) == 0;
    return ok && (closed || synced);
#else
    // O_NONBLOCK: opening a pipe nobody reads fails at once instead of waiting.
    const int flags = O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = -1;
    bool locked = false;
    struct stat st {};
    const Steady::time_point give_up = Steady::now() + lock_wait;
    // The file may be deleted, replaced or moved aside between its opening and its
    // lock; the rows belong in the file that has the log's name once the lock is
    // held, so a file that no longer has it is let go and the name opened again.
    // A name that keeps changing counts as a file that cannot be written: the rows
    // are kept for the next try.
    for (int attempt = 0;; ++attempt) {
        fd = ::open(path.c_str(), O_RDWR | flags, 0644);
        if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | flags, 0644);
        if (fd < 0) return false;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return false;
        }
        const file_append::Lock lock = file_append::lock(fd, time_left(give_up));
        if (lock == file_append::Lock::busy && !past_a_held_lock) {
            ::close(fd);
            return false;
        }
        locked = lock == file_append::Lock::held;
        struct stat named {};
        const bool still_named =
            ::stat(path.c_str(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino;
        if (still_named) break;
        if (locked) file_append::unlock(fd);
        ::close(fd);
        if (attempt == 4) return false;
    }
    // The length once the lock is held: another copy may have written meanwhile.
    bool ok = ::fstat(fd, &st) == 0;
    char last = '\n';
    if (ok && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) != 1) last = '\n';
    std::size_t written = 0;
    if (ok) ok = write_all(fd, lead_in(st.st_size, last, header) + rows, written);
    // EINVAL: a file that cannot be synced (some network file systems); then only
    // the close tells whether the bytes were taken.
    bool synced = false;
    if (ok) {
        synced = ::fsync(fd) == 0;
        ok = synced || errno == EINVAL;
    }
    if (!ok && written > 0) {
        const off_t end = ::lseek(fd, 0, SEEK_CUR);  // an append write leaves the offset after its bytes
        if (end < 0 || !file_append::cut_out(fd, end - off_t(written), off_t(written))) {
            /* nothing more can be done */
        }
    }
    if (locked) file_append::unlock(fd);
    // Once synced the row is on the disk: a failing close must not make it look
    // unwritten, or the retry would write it a second time.
    const bool closed = ::close(fd) == 0;
    return ok && (closed || synced);
#endif
}

}  // namespace

std::string format_local_timestamp(SessionLogger::Clock::time_point t) {
    const std::time_t secs = SessionLogger::Clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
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
