// One CSV row per play session, appended to <log_dir>/<game_key>_sessions.csv.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class SessionLogger {
public:
    using Clock = std::chrono::system_clock;
    using Now = std::function<Clock::time_point()>;

    static constexpr const char* HEADER =
        "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,wrong_actions,"
        "hints_used,restarts,score";

    SessionLogger(std::string game_key, std::filesystem::path log_dir, Now now = Clock::now);

    std::string game_key;
    std::filesystem::path log_dir;
    bool active = false;
    std::optional<Clock::time_point> started_at;
    std::map<std::string, long long> metrics;
    std::map<std::string, std::string> metadata;

    void start(const std::string& language = "ko");
    void increment(const std::string& key, long long amount = 1);
    void set_metric(const std::string& key, long long value);
    // How long a write waits for the session file's lock while another program
    // holds it. While the game runs the wait fits in a frame, and a row that still
    // finds the file locked is kept for the next try; at exit it may wait longer.
    static constexpr std::chrono::milliseconds FRAME_LOCK_WAIT{10};
    static constexpr std::chrono::milliseconds EXIT_LOCK_WAIT{250};

    // The row the open session would leave if it ended now with `status`; empty
    // when no session is open. Nothing is written.
    std::string open_row(const std::string& status) const;
    // Closes the open session and appends its row. A row that cannot be written
    // now (the folder refuses it, or another program holds the file's lock past
    // FRAME_LOCK_WAIT) is kept and written, in order, with the next write that succeeds.
    void finish(const std::string& status);
    // Tries once more to write rows that are still waiting. True when none are left.
    bool flush_pending(std::chrono::milliseconds lock_wait = FRAME_LOCK_WAIT);
    // Called every frame: tries the kept rows again once RETRY_INTERVAL has passed
    // since the last try. Costs nothing while no row is kept. True when rows were written.
    bool retry_pending();
    // Writes the kept rows to the same file name in `dir` instead. True when none are left.
    bool flush_pending_to(const std::filesystem::path& dir, std::chrono::milliseconds lock_wait = FRAME_LOCK_WAIT);
    // At exit: the kept rows go to the log folder, or else to the same file name in
    // the folder that `fallback_dir` names (the user's own; asked for only when
    // needed, an empty path for none), each waiting up to EXIT_LOCK_WAIT for a lock
    // held elsewhere. When both files stay locked, the rows are appended to the
    // fallback file (or else the log file) without the lock rather than lost. True
    // when none are left.
    bool flush_at_exit(const std::function<std::filesystem::path()>& fallback_dir);
    static constexpr std::chrono::seconds RETRY_INTERVAL{60};

    std::filesystem::path file_path() const;
    const std::vector<std::string>& pending_rows() const { return pending_; }
    // Called after rows reached the file (the browser build persists its file system here).
    std::function<void()> on_rows_written;
    // Called when a session opens and whenever its counters change, with open_row("stopped"):
    // a store that keeps it can leave that row for a session whose program is ended
    // from outside before it can finish it. finish's own row takes its place.
    std::function<void(const std::string& row)> on_open_row;

private:
    std::string row_at(const std::string& status, Clock::time_point started, Clock::time_point ended) const;
    void tell_open_row() const;
    // `past_a_held_lock`: a lock still held elsewhere after the wait does not keep the rows back.
    bool write_pending(const std::filesystem::path& dir, std::chrono::milliseconds lock_wait, bool past_a_held_lock);

    Now now_;
    std::vector<std::string> pending_;
    Clock::time_point last_try_{};
};

// Local time as YYYY-MM-DDTHH:MM:SS, the fraction of a second cut off.
std::string format_local_timestamp(SessionLogger::Clock::time_point t);
// One CSV field, quoted only when it holds a comma, a quote, CR or LF.
std::string csv_field(const std::string& value);
