// One session row appended through the real logger, for the tests that run two
// copies of the game on one session file at once.
//   usage: write_session_row <log folder> <status>
// Prints its process id first; exits 0 when the row reached the file, 3 when the
// logger had to keep it.
#include <cstdio>

#include <unistd.h>

#include "shared_session_logger.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: write_session_row <log folder> <status>\n");
        return 2;
    }
    std::printf("row writer pid %d\n", int(::getpid()));
    std::fflush(stdout);
    SessionLogger logger("brelix_27_picture_naming", argv[1]);
    logger.start("ko");
    logger.finish(argv[2]);
    return logger.pending_rows().empty() ? 0 : 3;
}
