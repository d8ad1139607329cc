#include <io.h>

#include "runner/output_paths.h"
#include "window/win32_text.h"

namespace cli {

// Windows tells only the read-only attribute this way; an access list that refuses the user shows
// when the file is written, and that failure is reported as well.
bool MayWrite(const std::string& path) {
    constexpr int kWrite = 2;
    return _waccess(win32_text::Widen(path).c_str(), kWrite) == 0;
}

}  // namespace cli
