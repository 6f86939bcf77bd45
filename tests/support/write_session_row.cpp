// One session row appended through the real logger, for the tests that run two
// copies of the game on one session file at once.
//   usage: write_session_row <log folder> <status> [--until-written]
// Prints its process id first; exits 0 when the row reached the file, 3 when the
// logger had to keep it. With --until-written a kept row is announced ("row kept")
// and tried again by the logger's own retry, as the game's frames do, each try a
// minute later on the logger's clock and a few milliseconds later on the wall's,
// for two minutes at most.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <unistd.h>

#include "shared_session_logger.h"

int main(int argc, char** argv) {
    const bool until_written = argc == 4 && std::strcmp(argv[3], "--until-written") == 0;
    if (argc != 3 && !until_written) {
        std::fprintf(stderr, "usage: write_session_row <log folder> <status> [--until-written]\n");
        return 2;
    }
    std::printf("row writer pid %d\n", int(::getpid()));
    std::fflush(stdout);
    SessionLogger::Clock::time_point now = SessionLogger::Clock::now();
    SessionLogger logger("brelix_27_picture_naming", argv[1], [&now] { return now; });
    logger.start("ko");
    logger.finish(argv[2]);
    if (until_written && !logger.pending_rows().empty()) {
        std::printf("row kept\n");
        std::fflush(stdout);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!logger.pending_rows().empty() && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            now += SessionLogger::RETRY_INTERVAL;
            logger.retry_pending();
        }
    }
    return logger.pending_rows().empty() ? 0 : 3;
}
