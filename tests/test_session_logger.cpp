// The session file byte for byte: header rule, CRLF, durations, and rows that
// survive a folder that cannot be written for a while.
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
    EXPECT_EQ(read_file(logger.file_path()),
              HEADER_LINE +
                  "brelix_27_picture_naming,completed,2025-03-14T10:02:07,2025-03-14T10:21:45,1178,ko,0,87,13,0,0,87\r\n");
    EXPECT_FALSE(logger.active);
    EXPECT_TRUE(logger.metrics.empty());
    EXPECT_TRUE(logger.metadata.empty());
}

TEST_F(LoggerFixture, HeaderOnlyWhenTheFileDidNotExist) {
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

    std::ofstream(logger.file_path(), std::ios::trunc).close();  // exists, empty
    logger.start();
    logger.finish("stopped");
    EXPECT_EQ(read_file(logger.file_path()).rfind("brelix_27_picture_naming,stopped,", 0), 0u);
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
        const std::string before = HEADER_LINE + "g,stopped,2025-01-01T00:00:00,2025-01-01T00:00:01,1,ko,0,0,0,0,0,0\r\n" + c.tail;
        std::ofstream(logger.file_path(), std::ios::binary | std::ios::trunc) << before;
        logger.start();
        logger.finish("completed");
        const std::string after = read_file(logger.file_path());
        ASSERT_EQ(after.substr(0, before.size()), before);
        EXPECT_EQ(after.substr(before.size()).rfind(std::string(c.joint) + "brelix_27_picture_naming,completed,", 0), 0u)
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
