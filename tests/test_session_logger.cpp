// The session file byte for byte: header rule, CRLF, durations, and rows that
// survive a folder that cannot be written for a while.
#include <gtest/gtest.h>

#include <fstream>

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

TEST(CsvField, QuotesOnlyWhenNeeded) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"}, {"a,b", "\"a,b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"x\ny", "\"x\ny\""}, {"", ""}};
    for (auto [in, out] : cases) EXPECT_EQ(csv_field(in), out);
}
