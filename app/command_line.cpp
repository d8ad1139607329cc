/*
 * Scans the arguments for the two informational options and answers the first one found by writing
 * to the given stream. Nothing here needs a display, and the arguments themselves are not
 * modified.
 */
#include "app/command_line.h"

#include <string_view>

namespace {

constexpr const char* kUsage =
    "Usage: quorvane [TOOLKIT-OPTION]...\n"
    "Configuration console for the WiFi temperature and humidity monitoring terminal on a serial\n"
    "port: open a port, connect, read the terminal's running and network parameters into a form,\n"
    "edit them, download them back, and send the terminal into working mode.\n"
    "\n"
    "Options:\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n"
    "Any other option goes to the toolkit (Qt), for example -platform offscreen or -style fusion.\n"
    "\n"
    "Environment:\n"
    "  QUORVANE_COM<n>  the serial device behind COM n, for example QUORVANE_COM1=/dev/ttyUSB0.\n"
    "                   Without it, COM n is the n-th serial device present: USB and ACM adapters\n"
    "                   first, then on-board ports that really exist.\n";

}  // namespace

std::optional<int> AnswerInfoRequest(int argc, const char* const* argv, std::ostream& out) {
    // Starts at 1 to skip the program name. The first match decides, so "--version --help" prints
    // only the version. Matching is exact: "-h" or "--help=x" are not answered here.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help") {
            out << kUsage;
            return 0;
        }
        if (arg == "--version") {
            out << "quorvane " << QUORVANE_VERSION << '\n';
            return 0;
        }
    }
    // No informational option was found, so the caller goes on to start the console.
    return std::nullopt;
}
