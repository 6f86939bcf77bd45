// File appending: what every system shares, the patient wait for a lock. Each
// system's own calls are in platforms/posix.cpp and
// platforms/windows.cpp.
#include "file_append.h"

#include <algorithm>

namespace file_append {

// Asks for the lock until it no longer answers busy or `patience` has passed: at
// once, then in about five steps, none longer than 20 ms.
Lock lock(int fd, std::chrono::milliseconds patience) {
    using Steady = std::chrono::steady_clock;
    const Steady::time_point give_up = Steady::now() + patience;
    const std::chrono::milliseconds step =
        std::clamp(patience / 5, std::chrono::milliseconds(1), std::chrono::milliseconds(20));
    for (;;) {
        const Lock got = try_lock(fd);
        if (got != Lock::busy) return got;
        const Steady::time_point now = Steady::now();
        if (now >= give_up) return Lock::busy;
        pause(std::min(step, std::chrono::ceil<std::chrono::milliseconds>(give_up - now)));
    }
}

}  // namespace file_append
