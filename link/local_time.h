#pragma once
// The platform's thread-safe conversion to local time.

#include <ctime>

bool ToLocalTime(std::time_t time, std::tm& local);
