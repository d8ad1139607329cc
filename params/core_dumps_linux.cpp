#include <sys/prctl.h>

#include <cstdlib>
#include <string_view>

#include "params/core_dumps.h"

void KeepSecretsOutOfCoreDumps() {
    const char* wanted = std::getenv("QUORVANE_CORE_DUMPS");
    if (wanted != nullptr && std::string_view(wanted) == "1") {
        return;
    }
    // Not dumpable: no core file whatever the core limit or core_pattern (a pipe to a crash
    // collector included), and no ptrace attach by other processes of the same user. A process the
    // user starts again (exec) keeps the flag only if it stays non-dumpable for its own reasons.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}
