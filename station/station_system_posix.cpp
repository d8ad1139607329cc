/*
 * POSIX versions of the station's system calls.
 */
#include <unistd.h>

#include "station/station_system.h"

namespace cli {

std::string HostName() {
    char host[256] = {};
    // The last byte stays zero, so a truncated name is still terminated.
    gethostname(host, sizeof host - 1);
    return host;
}

unsigned long ProcessId() {
    return static_cast<unsigned long>(getpid());
}

bool SyncFile(std::FILE* file) {
    return std::fflush(file) == 0 && fsync(fileno(file)) == 0;
}

}  // namespace cli
