// The session file byte for byte: header rule, CRLF, durations, rows that
// survive a folder that cannot be written for a while, and two copies of the game
// writing to one file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <vector>

#include "harness.h"
#include "shared_session_logger.h"

using namespace std::chrono_literals;

namespace {
const std::string HEADER_LINE =
    "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,wrong_actions,"
    "hints_used,restarts,score\r\n";

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct LoggerFixture : ::testing::Test {
    void SetUp() override { ::setenv("TZ", "UTC", 1), tzset(); }
    void TearDown() override { ::unsetenv("TZ"), tzset(); }
    TempDir dir;
    FakeClock clock;  // 2025-03-14T10:02:07 UTC
    SessionLogger logger{"brelix_27_picture_naming", dir.path / "session_logs", clock.fn()};
};
}  // namespace

TEST_F(LoggerFixture, CompletedRowByteForByte) {
    logger.start("ko");
    for (int i = 0; i < 87; ++i) logger.increment("correct_actions");
    logger.increment("wrong_actions", 13);
    logger.set_metric("score", 87);
    clock.advance(1178s + 400ms);
    logger.finish("completed");
    EXPECT_EQ(
        read_file(logger.file_path()),
        HEADER_LINE +
            "brelix_27_picture_naming,completed,2025-03-14T10:02:07,2025-03-14T10:21:45,1178,ko,0,87,13,0,0,87\r\n");
    EXPECT_FALSE(logger.active);
    EXPECT_TRUE(logger.metrics.empty());
    EXPECT_TRUE(logger.metadata.empty());
}

TEST_F(LoggerFixture, HeaderOnlyWhenTheFileIsMissingOrEmpty) {
    logger.start();
    logger.finish("stopped");
    logger.start();
    logger.finish("stopped");
    const std::string two = read_file(logger.file_path());
    EXPECT_EQ(two.find(HEADER_LINE), 0u);
    EXPECT_EQ(two.find("game,", 1), std::string::npos) << "header written twice";

    std::filesystem::remove(logger.file_path());
    logger.start();
    logger.finish("stopped");
    EXPECT_EQ(read_file(logger.file_path()).find(HEADER_LINE), 0u);

    // An empty file (cut off by a power failure right after it was made, or
    // emptied to start over) gets its header too, or every row after it is lost
    // to the progress view.
    std::ofstream(logger.file_path(), std::ios::trunc).close();
    logger.start();
    logger.finish("stopped");
    EXPECT_EQ(read_file(logger.file_path()).rfind(HEADER_LINE + "brelix_27_picture_naming,stopped,", 0), 0u);
    logger.start();
    logger.finish("completed");
    EXPECT_EQ(count(read_file(logger.file_path()), "game,"), 1u) << "header written twice";
}

TEST_F(LoggerFixture, DurationFromFullPrecisionTimes) {
    struct Case {
        std::chrono::milliseconds start_offset, length;
        const char* duration;
    };
    // 10:02:07.9 -> 10:02:09.1 prints two seconds apart but lasted 1.2 s.
    const Case cases[] = {{900ms, 1200ms, ",1,"}, {0ms, 999ms, ",0,"}, {0ms, -2500ms, ",-2,"}};
    for (const Case& c : cases) {
        std::filesystem::remove(logger.file_path());
        clock.advance(c.start_offset);
        logger.start();
        clock.advance(c.length);
        logger.finish("stopped");
        const std::string text = read_file(logger.file_path());
        EXPECT_NE(text.find(c.duration), std::string::npos) << text;
    }
}

TEST_F(LoggerFixture, FinishWithoutSessionAndCountersOutsideASessionDoNothing) {
    logger.increment("correct_actions");
    logger.set_metric("score", 5);
    logger.finish("stopped");
    EXPECT_FALSE(std::filesystem::exists(logger.file_path()));
    EXPECT_TRUE(logger.metrics.empty());
}

TEST_F(LoggerFixture, UnwritableFolderKeepsRowsAndWritesThemOnceInOrder) {
    // A plain file where the folder's parent should be: nothing can be created under it.
    const auto blocker = dir.path / "blocked";
    std::ofstream(blocker).put('x');
    SessionLogger blocked("g", blocker / "session_logs", clock.fn());
    blocked.start();
    blocked.increment("correct_actions");
    blocked.finish("stopped");
    blocked.start();
    blocked.finish("completed");
    EXPECT_EQ(blocked.pending_rows().size(), 2u);
    EXPECT_FALSE(blocked.flush_pending());

    std::filesystem::remove(blocker);  // the folder becomes writable
    blocked.start();
    blocked.finish("stopped");
    EXPECT_TRUE(blocked.pending_rows().empty());
    const std::string text = read_file(blocked.file_path());
    const auto first = text.find("g,stopped,");
    const auto second = text.find("g,completed,");
    const auto third = text.find("g,stopped,", first + 1);
    EXPECT_EQ(text.find(HEADER_LINE), 0u);
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NE(text.find(",0,1,0,0,0,0\r\n"), std::string::npos);  // the first row's counters
    blocked.flush_pending();
    EXPECT_EQ(read_file(blocked.file_path()), text) << "a row was written twice";
}

// Local time, not UTC: the same instant in Seoul (UTC+9, no summer time) and in a
// zone west of Greenwich that changes the date.
TEST_F(LoggerFixture, StampsAreLocalTime) {
    struct Case {
        const char* tz;
        const char* started;
    };
    for (const Case c : {Case{"KST-9", ",2025-03-14T19:02:07,"}, Case{"HST10", ",2025-03-14T00:02:07,"},
                         Case{"XYZ+11", ",2025-03-13T23:02:07,"}}) {
        ::setenv("TZ", c.tz, 1), tzset();
        std::filesystem::remove(logger.file_path());
        logger.start();
        logger.finish("stopped");
        EXPECT_NE(read_file(logger.file_path()).find(c.started), std::string::npos) << c.tz;
    }
}

// A file someone edited by hand may lack its last line end: the new row starts on
// a line of its own, and what was there stays byte for byte.
TEST_F(LoggerFixture, ARowNeverJoinsALastLineWithoutItsEnd) {
    struct Case {
        const char* tail;
        const char* joint;
    };
    const Case cases[] = {{"x", "\r\n"}, {"x\r", "\n"}, {"x\n", ""}, {"x\r\n", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.tail));
        std::filesystem::create_directories(logger.log_dir);
        const std::string before =
            HEADER_LINE + "g,stopped,2025-01-01T00:00:00,2025-01-01T00:00:01,1,ko,0,0,0,0,0,0\r\n" + c.tail;
        std::ofstream(logger.file_path(), std::ios::binary | std::ios::trunc) << before;
        logger.start();
        logger.finish("completed");
        const std::string after = read_file(logger.file_path());
        ASSERT_EQ(after.substr(0, before.size()), before);
        EXPECT_EQ(after.substr(before.size()).rfind(std::string(c.joint) + "brelix_27_picture_naming,completed,", 0),
                  0u)
            << ::testing::PrintToString(after);
    }
}

// Something other than a plain file at the log's path (a pipe that nobody reads
// would block the game, a link to a device would swallow the rows) counts as a
// file that cannot be written: the rows are kept until a real file can take them.
TEST_F(LoggerFixture, APipeOrDeviceAtTheLogPathKeepsTheRows) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
    };
    const Case cases[] = {
#if !defined(_WIN32)  // Windows has neither
        {"pipe", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"link to /dev/null", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/null", p); }},
#endif
        {"folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(logger.log_dir);
        c.make(logger.file_path());
        logger.start();
        logger.finish("stopped");  // must return at once
        EXPECT_EQ(logger.pending_rows().size(), 1u);
        EXPECT_FALSE(logger.flush_pending());
        std::filesystem::remove(logger.file_path());
        EXPECT_TRUE(logger.flush_pending());
        EXPECT_EQ(read_file(logger.file_path()).find(HEADER_LINE + "brelix_27_picture_naming,stopped,"), 0u);
        std::filesystem::remove(logger.file_path());
    }
}

// Kept rows do not wait for the next session's end: they are tried again once a
// minute, and a call between tries costs nothing and touches no file.
TEST_F(LoggerFixture, KeptRowsAreTriedAgainOnceAMinute) {
    const auto blocker = dir.path / "blocked";
    std::ofstream(blocker).put('x');
    SessionLogger blocked("g", blocker / "session_logs", clock.fn());
    EXPECT_FALSE(blocked.retry_pending());  // nothing kept: nothing to do
    blocked.start();
    blocked.finish("stopped");
    ASSERT_EQ(blocked.pending_rows().size(), 1u);
    std::filesystem::remove(blocker);  // writable from now on
    clock.advance(59s);
    EXPECT_FALSE(blocked.retry_pending());
    EXPECT_FALSE(std::filesystem::exists(blocked.file_path())) << "tried before the minute was up";
    clock.advance(1s);
    EXPECT_TRUE(blocked.retry_pending());
    EXPECT_TRUE(blocked.pending_rows().empty());
    EXPECT_EQ(read_file(blocked.file_path()).find(HEADER_LINE + "g,stopped,"), 0u);

    // A clock set back does not hold the rows for ever.
    std::filesystem::remove(blocked.file_path());
    std::filesystem::create_directory(blocked.file_path());
    blocked.start();
    blocked.finish("stopped");
    std::filesystem::remove(blocked.file_path());
    clock.advance(-3600s);
    EXPECT_TRUE(blocked.retry_pending());
}

// At exit, rows the program's folder still refuses go to the user's own folder.
TEST_F(LoggerFixture, KeptRowsCanGoToAnotherFolder) {
    const auto blocker = dir.path / "blocked";
    std::ofstream(blocker).put('x');
    SessionLogger blocked("g", blocker / "session_logs", clock.fn());
    blocked.start();
    blocked.finish("stopped");
    blocked.start();
    blocked.finish("completed");
    ASSERT_FALSE(blocked.flush_pending());
    const auto users = dir.path / "home" / "Torivel" / "session_logs";
    EXPECT_TRUE(blocked.flush_pending_to(users));
    EXPECT_TRUE(blocked.pending_rows().empty());
    const std::string text = read_file(users / "g_sessions.csv");
    EXPECT_EQ(text.find(HEADER_LINE + "g,stopped,"), 0u) << text;
    EXPECT_NE(text.find("\r\ng,completed,"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

// The open session's row is what the page keeps for a session whose page is ended
// without warning: it must read as finish would write it at that moment, follow
// every answer, touch no file, and stop once the session is closed.
TEST_F(LoggerFixture, TheOpenRowFollowsTheSessionAndMatchesItsFinish) {
    std::vector<std::string> told;
    logger.on_open_row = [&](const std::string& row) { told.push_back(row); };
    EXPECT_EQ(logger.open_row("stopped"), "");
    logger.start("ko");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.back(), "brelix_27_picture_naming,stopped,2025-03-14T10:02:07,2025-03-14T10:02:07,0,ko,0,0,0,0,0,0");
    clock.advance(65s);
    logger.increment("correct_actions");
    logger.set_metric("score", 1);
    logger.increment("wrong_actions");
    logger.set_metric("score", 1);
    ASSERT_EQ(told.size(), 5u);
    EXPECT_EQ(told.back(),
              "brelix_27_picture_naming,stopped,2025-03-14T10:02:07,2025-03-14T10:03:12,65,ko,0,1,1,0,0,1");
    EXPECT_FALSE(std::filesystem::exists(logger.file_path())) << "the open row is no row of the file";
    clock.advance(3s);
    const std::string now = logger.open_row("completed");
    logger.finish("completed");
    EXPECT_EQ(read_file(logger.file_path()), HEADER_LINE + now + "\r\n");
    EXPECT_EQ(logger.open_row("stopped"), "");
    logger.increment("correct_actions");
    EXPECT_EQ(told.size(), 5u) << "a closed session tells nothing";
}

TEST(CsvField, QuotesOnlyWhenNeeded) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"}, {"a,b", "\"a,b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"x\ny", "\"x\ny\""}, {"", ""}};
    for (auto [in, out] : cases) EXPECT_EQ(csv_field(in), out);
}

#if defined(__linux__)
// [SECTION] Two copies of the game on one file, as real processes (strace fails their calls)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace {
const std::string ROW_WRITER = WRITE_SESSION_ROW;
// Bounds on waits that normally end in milliseconds; reaching one is a failure.
constexpr auto PATIENCE = 120s;

struct Child {
    pid_t pid = -1;
    int out = -1;  // its standard output and error, on one pipe
};

// Children started and not yet waited for: a test that fails half-way ends them.
std::vector<pid_t> running;

// Starts `argv` (looked up on PATH) with its output on a pipe. LeakSanitizer
// cannot run in a process that is being traced, so it is off in the copies. Each
// child has a session of its own: the kernel sends a hangup to a stopped process
// whose process group is left without a parent outside it (as when the shell that
// started the tests ends), and that would end a copy the test holds stopped.
Child spawn(const std::vector<std::string>& argv) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    std::vector<std::string> env_text = {"ASAN_OPTIONS=detect_leaks=0"};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("ASAN_OPTIONS=", 0) != 0) env_text.push_back(*e);
    std::vector<char*> args, env;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : env_text) env.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    env.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    Child child;
    if (::posix_spawnp(&child.pid, args[0], &actions, &attr, args.data(), env.data()) != 0) child.pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    child.out = pipe_fds[0];
    if (child.pid > 0) running.push_back(child.pid);
    return child;
}

// Reads more of the child's output into `seen`; false at its end or when nothing came in time.
bool read_more(const Child& child, std::string& seen) {
    pollfd p{child.out, POLLIN, 0};
    if (::poll(&p, 1, int(std::chrono::milliseconds(PATIENCE).count())) <= 0) return false;
    char buf[4096];
    const ssize_t n = ::read(child.out, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, std::size_t(n));
    return true;
}

// Reads the child's output until it holds `needle`; false when it ends first.
bool read_until(const Child& child, const std::string& needle, std::string& seen) {
    while (seen.find(needle) == std::string::npos)
        if (!read_more(child, seen)) return false;
    return true;
}

std::string read_to_end(const Child& child) {
    std::string seen;
    while (read_more(child, seen)) {}
    return seen;
}

// The child's exit status, -1 when it did not end in time (it is then killed).
int wait_exit(const Child& child) {
    const auto give_up = std::chrono::steady_clock::now() + PATIENCE;
    int status = 0;
    while (::waitpid(child.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(1ms);
    }
    if (child.out >= 0) ::close(child.out);
    running.erase(std::remove(running.begin(), running.end(), child.pid), running.end());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True while the child has not ended (its exit status stays for wait_exit).
bool still_running(const Child& child) {
    siginfo_t info{};
    return ::waitid(P_PID, id_t(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != child.pid;
}

// Whether some process holds the lock on `path`, asked without waiting.
bool lock_is_held(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // lets go of the lock if it was taken here
    return held;
}

// Waits, within PATIENCE, until the lock on `path` is held (or free). True when it is.
bool lock_becomes(const std::filesystem::path& path, bool held) {
    const auto give_up = std::chrono::steady_clock::now() + PATIENCE;
    while (lock_is_held(path) != held) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Another program that takes the file's lock and keeps it, `flock FILE sleep 30`
// (util-linux; the file is made when missing); returns once the lock is held.
// let_go ends it, and the sleep that holds the lock with it, and waits until the
// lock is free.
Child hold_lock(const std::filesystem::path& path) {
    Child holder = spawn({"flock", path.string(), "sleep", "30"});
    EXPECT_GT(holder.pid, 0) << "flock is missing (util-linux)";
    EXPECT_TRUE(lock_becomes(path, true)) << "flock did not take the lock";
    return holder;
}

void let_go(const Child& holder, const std::filesystem::path& path) {
    ::kill(-holder.pid, SIGKILL);  // its own session and process group (spawn)
    wait_exit(holder);
    EXPECT_TRUE(lock_becomes(path, false)) << "the lock stayed held";
}

// The process id that a copy run under strace printed.
pid_t copy_pid_in(const std::string& seen) {
    const std::string id_mark = "row writer pid ";
    const auto id_at = seen.find(id_mark);
    return id_at == std::string::npos ? -1 : pid_t(std::stol(seen.substr(id_at + id_mark.size())));
}

struct TwoCopies : ::testing::Test {
    TempDir dir;
    std::filesystem::path log_dir = dir.path / "session_logs";
    std::filesystem::path file = log_dir / "brelix_27_picture_naming_sessions.csv";
    const std::string OLD_ROW =
        "brelix_27_picture_naming,stopped,2025-01-01T00:00:00,2025-01-01T00:00:01,1,ko,0,0,0,0,0,0\r\n";
    void SetUp() override { std::filesystem::create_directories(log_dir); }
    // strace takes the copy it runs down with it; a lock holder's sleep goes with its group.
    void TearDown() override {
        for (pid_t pid : running) ::kill(-pid, SIGKILL), ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
        running.clear();
    }
    std::vector<std::string> writer(const char* status) const { return {ROW_WRITER, log_dir.string(), status}; }
    // A copy that keeps a row it cannot write at once and tries it again, as the game does.
    std::vector<std::string> retrying_writer(const char* status) const {
        return {ROW_WRITER, log_dir.string(), status, "--until-written"};
    }
    // Starts a copy that writes a completed row and is stopped right after it has
    // opened the file and asked for its lock, before it looks at the file again;
    // `copy_pid` is the stopped copy, which SIGCONT lets go on.
    void copy_stopped_at_its_lock(Child& copy, pid_t& copy_pid) const {
        std::vector<std::string> traced = {"strace",      "-f", "-e",
                                           "trace=flock", "-e", "inject=flock:signal=SIGSTOP:when=1"};
        for (const std::string& a : writer("completed")) traced.push_back(a);
        copy = spawn(traced);
        ASSERT_GT(copy.pid, 0) << "strace is missing (tools/setup.sh test installs it)";
        std::string seen;
        ASSERT_TRUE(read_until(copy, "stopped by SIGSTOP", seen)) << seen;
        copy_pid = copy_pid_in(seen);
        ASSERT_GT(copy_pid, 0) << seen;
    }
};
}  // namespace

// The first copy's sync fails and it takes its row back while the second copy
// appends its own: the second row must stay. The first copy is stopped right
// after its failed sync (before it takes anything back) until the second has
// appended or has found the file locked and kept its row, which its retry then
// writes once the first has let go.
TEST_F(TwoCopies, AFailedWriteTakesBackOnlyItsOwnRow) {
    for (const std::string& before : {std::string(), HEADER_LINE + OLD_ROW}) {
        SCOPED_TRACE(::testing::PrintToString(before));
        std::filesystem::remove(file);
        if (!before.empty()) std::ofstream(file, std::ios::binary) << before;

        std::vector<std::string> traced = {"strace",      "-f", "-e",
                                           "trace=fsync", "-e", "inject=fsync:error=EIO:signal=SIGSTOP:when=1"};
        for (const std::string& a : writer("stopped")) traced.push_back(a);
        const Child first = spawn(traced);
        ASSERT_GT(first.pid, 0) << "strace is missing (tools/setup.sh test installs it)";
        std::string seen;
        ASSERT_TRUE(read_until(first, "stopped by SIGSTOP", seen)) << seen;

        // The second copy finds the file locked and keeps its row for its retry.
        const Child second = spawn(retrying_writer("completed"));
        ASSERT_GT(second.pid, 0);
        std::string second_seen;
        EXPECT_TRUE(read_until(second, "row kept", second_seen))
            << "the second copy wrote while the first held the file: " << second_seen;
        // strace runs the copy as its child; the copy printed its own id.
        const pid_t copy_pid = copy_pid_in(seen);
        ASSERT_GT(copy_pid, 0) << seen;
        ASSERT_EQ(::kill(copy_pid, SIGCONT), 0) << seen << read_to_end(first);
        EXPECT_EQ(wait_exit(second), 0);
        EXPECT_EQ(wait_exit(first), 3) << seen;

        const std::string after = read_file(file);
        ASSERT_EQ(after.substr(0, before.size()), before) << after;
        const std::string added = after.substr(before.size());
        EXPECT_EQ(count(added, "\r\n"), before.empty() ? 2u : 1u) << after;
        EXPECT_EQ(added.find(before.empty() ? HEADER_LINE + "brelix_27_picture_naming,completed,"
                                            : "brelix_27_picture_naming,completed,"),
                  0u)
            << after;
        EXPECT_EQ(count(after, ",stopped,"), before.empty() ? 0u : 1u) << "the failed row stayed: " << after;
    }
}

// Whether the file needs its header is decided by the copy that holds the lock:
// a copy that found the file empty before another wrote to it must not add a
// second header. The copy opens the empty file and is stopped at its lock while
// the file gets its header and a row.
TEST_F(TwoCopies, TheHeaderIsDecidedUnderTheLock) {
    std::ofstream(file, std::ios::binary).close();  // empty
    Child copy;
    pid_t copy_pid = -1;
    ASSERT_NO_FATAL_FAILURE(copy_stopped_at_its_lock(copy, copy_pid));
    const std::string first = HEADER_LINE + OLD_ROW;
    std::ofstream(file, std::ios::binary | std::ios::app) << first;
    ASSERT_EQ(::kill(copy_pid, SIGCONT), 0);
    EXPECT_EQ(wait_exit(copy), 0);
    const std::string after = read_file(file);
    EXPECT_EQ(after.rfind(first + "brelix_27_picture_naming,completed,", 0), 0u) << after;
    EXPECT_EQ(count(after, "\r\n"), 3u) << after;
}

// A close that fails after the row was synced leaves the row written: keeping it
// for the retry would write it twice.
TEST_F(TwoCopies, AFailedCloseAfterTheSyncIsNoFailure) {
    // A first, untouched run tells which close follows the sync.
    std::vector<std::string> watched = {"strace", "-f", "-e", "trace=close,fsync"};
    for (const std::string& a : writer("completed")) watched.push_back(a);
    const Child probe = spawn(watched);
    ASSERT_GT(probe.pid, 0) << "strace is missing (tools/setup.sh test installs it)";
    const std::string trace = read_to_end(probe);
    ASSERT_EQ(wait_exit(probe), 0) << trace;
    int closes = 0, after_sync = 0;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("fsync(") != std::string::npos) after_sync = closes + 1;
        if (line.find("close(") != std::string::npos) ++closes;
    }
    ASSERT_GT(after_sync, 0) << trace;
    std::filesystem::remove(file);

    std::vector<std::string> traced = {
        "strace", "-f", "-e", "trace=close", "-e", "inject=close:error=EIO:when=" + std::to_string(after_sync)};
    for (const std::string& a : writer("completed")) traced.push_back(a);
    const Child copy = spawn(traced);
    ASSERT_GT(copy.pid, 0) << "strace is missing (tools/setup.sh test installs it)";
    const std::string seen = read_to_end(copy);
    EXPECT_EQ(wait_exit(copy), 0) << "the synced row was kept for another write: " << seen;
    EXPECT_NE(seen.find("(INJECTED)"), std::string::npos) << seen;
    const std::string after = read_file(file);
    EXPECT_EQ(after.rfind(HEADER_LINE + "brelix_27_picture_naming,completed,", 0), 0u) << after;
    EXPECT_EQ(count(after, "\r\n"), 2u) << after;
}

// The file a copy opened is taken away before the copy holds its lock: deleted,
// replaced by another file (as an editor saves one), or moved aside. The row belongs
// in the file at the log's name once the lock is held, not in the one taken away,
// where nobody would find it.
TEST_F(TwoCopies, AFileTakenAwayBeforeTheLockStillGetsTheRow) {
    const std::filesystem::path aside = dir.path / "moved.csv";
    const std::string kept = HEADER_LINE + OLD_ROW;
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> take_away;
        std::string at_the_name;  // what the log's name holds before the row
    };
    const std::vector<Case> cases = {
        {"deleted", [](const std::filesystem::path& f) { std::filesystem::remove(f); }, HEADER_LINE},
        {"replaced",
         [&](const std::filesystem::path& f) {
             const std::filesystem::path fresh = f.string() + ".new";
             std::ofstream(fresh, std::ios::binary) << kept;
             std::filesystem::rename(fresh, f);
         },
         kept},
        {"moved aside", [&](const std::filesystem::path& f) { std::filesystem::rename(f, aside); }, HEADER_LINE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(aside);
        std::filesystem::remove(file);
        std::ofstream(file, std::ios::binary) << kept;
        Child copy;
        pid_t copy_pid = -1;
        ASSERT_NO_FATAL_FAILURE(copy_stopped_at_its_lock(copy, copy_pid));
        c.take_away(file);
        ASSERT_EQ(::kill(copy_pid, SIGCONT), 0);
        EXPECT_EQ(wait_exit(copy), 0);
        const std::string after = read_file(file);
        EXPECT_EQ(after.rfind(c.at_the_name + "brelix_27_picture_naming,completed,", 0), 0u) << after;
        EXPECT_EQ(count(after, ",completed,"), 1u) << after;
        if (std::filesystem::exists(aside)) {
            EXPECT_EQ(read_file(aside), kept) << "the row went with the moved file";
        }
    }
}

// A file system that has no locks, or a call cut short by a signal, still gets the row.
TEST_F(TwoCopies, ALockThatCannotBeHadStillWritesTheRow) {
    for (const char* fault : {"ENOLCK", "EOPNOTSUPP", "EINTR"}) {
        SCOPED_TRACE(fault);
        std::filesystem::remove(file);
        std::vector<std::string> traced = {"strace",      "-f", "-e",
                                           "trace=flock", "-e", std::string("inject=flock:error=") + fault + ":when=1"};
        for (const std::string& a : writer("completed")) traced.push_back(a);
        const Child copy = spawn(traced);
        ASSERT_GT(copy.pid, 0) << "strace is missing (tools/setup.sh test installs it)";
        const std::string seen = read_to_end(copy);
        EXPECT_EQ(wait_exit(copy), 0) << seen;
        EXPECT_NE(seen.find("(INJECTED)"), std::string::npos) << "no lock was asked for: " << seen;
        EXPECT_EQ(read_file(file).rfind(HEADER_LINE + "brelix_27_picture_naming,completed,", 0), 0u);
    }
}
// Another program holds the session file's lock and keeps it (`flock FILE sleep`):
// finish gives up within its frame's wait, before the holder lets go, keeps the row
// and leaves the file alone; the minute's retry keeps it too while the lock is held,
// and writes it, once, when the lock is free.
TEST_F(TwoCopies, ALockHeldElsewhereKeepsTheRowForTheRetry) {
    FakeClock clock;
    SessionLogger logger("brelix_27_picture_naming", log_dir, clock.fn());
    const Child holder = hold_lock(file);
    logger.start();
    logger.finish("stopped");
    EXPECT_TRUE(still_running(holder)) << "finish waited until the holder let go";
    EXPECT_EQ(logger.pending_rows().size(), 1u);
    EXPECT_EQ(read_file(file), "");
    clock.advance(SessionLogger::RETRY_INTERVAL);
    EXPECT_FALSE(logger.retry_pending());
    EXPECT_EQ(logger.pending_rows().size(), 1u);
    EXPECT_EQ(read_file(file), "");

    let_go(holder, file);
    clock.advance(SessionLogger::RETRY_INTERVAL);
    EXPECT_TRUE(logger.retry_pending());
    EXPECT_TRUE(logger.pending_rows().empty());
    const std::string text = read_file(file);
    EXPECT_EQ(text.rfind(HEADER_LINE + "brelix_27_picture_naming,stopped,", 0), 0u) << text;
    EXPECT_EQ(count(text, "\r\n"), 2u) << text;
    EXPECT_TRUE(logger.flush_pending());
    EXPECT_EQ(read_file(file), text) << "a row was written twice";
}

// At exit a session file locked elsewhere sends the row to the user's own folder
// after a short wait; when that file is locked too, the row is appended to it past
// its lock rather than lost, and with no user folder, to the session file past
// its lock. Either way the exit path ends while the holders still hold their
// locks, and the row is written once.
TEST_F(TwoCopies, AtExitALockHeldElsewhereNeitherHoldsTheExitNorLosesTheRow) {
    const std::filesystem::path users = dir.path / "home" / "Torivel" / "session_logs";
    const std::filesystem::path users_file = users / "brelix_27_picture_naming_sessions.csv";
    struct Case {
        const char* what;
        bool users_held, no_user_folder;
        std::filesystem::path row_in;
    };
    const Case cases[] = {
        {"session file held", false, false, users_file},
        {"both files held", true, false, users_file},
        {"session file held, no user folder", false, true, file},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.path / "home");
        std::filesystem::remove(file);
        std::filesystem::create_directories(users);
        SessionLogger logger("brelix_27_picture_naming", log_dir);
        std::vector<Child> holders = {hold_lock(file)};
        if (c.users_held) holders.push_back(hold_lock(users_file));
        logger.start();
        logger.finish("stopped");
        bool asked = false;
        EXPECT_TRUE(logger.flush_at_exit([&] {
            asked = true;
            return c.no_user_folder ? std::filesystem::path() : users;
        }));
        EXPECT_TRUE(asked);
        for (const Child& holder : holders) EXPECT_TRUE(still_running(holder)) << "the exit waited for a holder";
        EXPECT_TRUE(logger.pending_rows().empty());
        const std::string text = read_file(c.row_in);
        EXPECT_EQ(text.rfind(HEADER_LINE + "brelix_27_picture_naming,stopped,", 0), 0u) << text;
        EXPECT_EQ(count(text, "\r\n"), 2u) << text;
        if (c.row_in != file) {
            EXPECT_EQ(read_file(file), "") << "the row went to both files";
        }
        for (const Child& holder : holders) ::kill(-holder.pid, SIGKILL), wait_exit(holder);
    }
}
#endif
