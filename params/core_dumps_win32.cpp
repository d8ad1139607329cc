#include "params/core_dumps.h"

// Windows writes no core file of its own accord: a crash dump is made only where Windows Error
// Reporting's LocalDumps has been set up, the machine owner's deliberate choice for debugging, and
// no per-process switch turns it off cleanly.
void KeepSecretsOutOfCoreDumps() {}
