#include <unistd.h>

#include "cli/console.h"

namespace cli {

bool StderrIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

}  // namespace cli
