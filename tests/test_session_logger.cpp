// The session file byte for byte: header rule, CRLF, durations, rows that
// survive a folder that cannot be written for a while, and two copies of the game
// writing to one file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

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
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Waits until the child has ended or sits waiting for a file lock. True when it waits.
bool waits_for_lock(const Child& child) {
    const std::string path = "/proc/" + std::to_string(child.pid) + "/syscall";
    const std::string in_flock = std::to_string(SYS_flock) + " ";
    const auto give_up = std::chrono::steady_clock::now() + PATIENCE;
    while (std::chrono::steady_clock::now() < give_up) {
        siginfo_t info{};
        // WNOWAIT: the exit status stays for wait_exit.
        if (::waitid(P_PID, id_t(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child.pid)
            return false;
        if (read_file(path).rfind(in_flock, 0) == 0) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

struct TwoCopies : ::testing::Test {
    TempDir dir;
    std::filesystem::path log_dir = dir.path / "session_logs";
    std::filesystem::path file = log_dir / "brelix_27_picture_naming_sessions.csv";
    const std::string OLD_ROW =
        "brelix_27_picture_naming,stopped,2025-01-01T00:00:00,2025-01-01T00:00:01,1,ko,0,0,0,0,0,0\r\n";
    void SetUp() override { std::filesystem::create_directories(log_dir); }
    // strace takes the copy it runs down with it.
    void TearDown() override {
        for (pid_t pid : running) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
        running.clear();
    }
    std::vector<std::string> writer(const char* status) const { return {ROW_WRITER, log_dir.string(), status}; }
    // Takes the file's lock, as another copy would, and starts a copy that writes a
    // completed row behind it; returns once that copy waits. Closing `held` lets go.
    void copy_waiting_behind_lock(int& held, Child& copy) const {
        held = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        copy = spawn(writer("completed"));
        ASSERT_GT(copy.pid, 0);
        ASSERT_TRUE(waits_for_lock(copy)) << "the copy wrote without waiting for the lock";
    }
};
}  // namespace

// The first copy's sync fails and it takes its row back while the second copy
// appends its own: the second row must stay. The first copy is stopped right
// after its failed sync (before it takes anything back) until the second has
// appended or is seen waiting for the lock.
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

        const Child second = spawn(writer("completed"));
        ASSERT_GT(second.pid, 0);
        EXPECT_TRUE(waits_for_lock(second)) << "the second copy wrote while the first held the file";
        // strace runs the copy as its child; the copy printed its own id.
        const std::string id_mark = "row writer pid ";
        const auto id_at = seen.find(id_mark);
        ASSERT_NE(id_at, std::string::npos) << seen;
        const pid_t copy_pid = pid_t(std::stol(seen.substr(id_at + id_mark.size())));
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
// second header. The test holds the lock itself, as another copy would, while a
// copy waits for it, then gives the file its header and a row.
TEST_F(TwoCopies, TheHeaderIsDecidedUnderTheLock) {
    std::ofstream(file, std::ios::binary).close();  // empty
    int held = -1;
    Child copy;
    ASSERT_NO_FATAL_FAILURE(copy_waiting_behind_lock(held, copy));
    const std::string first = HEADER_LINE + OLD_ROW;
    ASSERT_EQ(::write(held, first.data(), first.size()), ssize_t(first.size()));
    ASSERT_EQ(::close(held), 0);  // lets go of the lock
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

// The file a copy opened is taken away while the copy waits for its lock: deleted,
// replaced by another file (as an editor saves one), or moved aside. The row belongs
// in the file at the log's name once the lock is free, not in the one taken away,
// where nobody would find it.
TEST_F(TwoCopies, AFileTakenAwayDuringTheWaitStillGetsTheRow) {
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
        int held = -1;
        Child copy;
        ASSERT_NO_FATAL_FAILURE(copy_waiting_behind_lock(held, copy));
        c.take_away(file);
        ASSERT_EQ(::close(held), 0);  // lets go of the lock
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
#endif
