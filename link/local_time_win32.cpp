/*
 * Converts a calendar time to local time with Windows' thread-safe localtime_s, reporting failure
 * as false.
 */
#include "link/local_time.h"

bool ToLocalTime(std::time_t time, std::tm& local) {
    // localtime_s returns zero on success, so any error code becomes false.
    return localtime_s(&local, &time) == 0;
}
