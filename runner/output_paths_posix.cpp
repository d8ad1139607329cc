#include <sys/stat.h>
#include <unistd.h>

#include "runner/output_paths.h"

namespace cli {

bool MayWrite(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return false;
    }
    // Making a file in a folder takes search permission as well.
    return access(path.c_str(), S_ISDIR(st.st_mode) ? W_OK | X_OK : W_OK) == 0;
}

}  // namespace cli
