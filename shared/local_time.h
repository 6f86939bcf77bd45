// The local calendar time of a moment, as each system's thread-safe call gives it
// (platforms/posix.cpp, platforms/windows.cpp).
#pragma once

#include <ctime>

std::tm local_time(std::time_t t);
