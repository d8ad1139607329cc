/*
 * Collects system facts about a port that failed to open: whether the device exists and, outside
 * Windows, the device's owning group and the effective user's name.
 */
#include "serial/port_help.h"

#include <sys/stat.h>

#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <vector>

OpenFailureFacts GatherOpenFailureFacts(unsigned comNumber, OpenFailure failure, const std::string& device) {
    OpenFailureFacts facts;
    facts.comNumber = comNumber;
    facts.failure = failure;
    facts.device = device;
    struct stat st {};
    // An empty path counts as missing without calling stat.
    facts.deviceExists = !device.empty() && stat(device.c_str(), &st) == 0;
#ifndef _WIN32
    // Both reentrant lookups share this buffer; each name is copied into facts before the buffer
    // is reused.
    std::vector<char> buf(16384);
    if (facts.deviceExists) {
        group gr{};
        group* found = nullptr;
        if (getgrgid_r(st.st_gid, &gr, buf.data(), buf.size(), &found) == 0 && found != nullptr) {
            facts.group = found->gr_name;
        }
    }
    passwd pw{};
    passwd* me = nullptr;
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &me) == 0 && me != nullptr) {
        facts.user = me->pw_name;
    } else if (const char* env = std::getenv("USER"); env != nullptr) {
        facts.user = env;
    }
#endif
    return facts;
}
