#include "station/station_screen.h"

#include "messages/messages.h"
#include "messages/printable_text.h"

namespace cli {

namespace {

constexpr char kBell = '\a';

}  // namespace

void StationScreen::Ended(const StationRow& row, bool inDoubt) {
    const TerminalResult& r = row.result;
    std::lock_guard lock(m_mutex);
    const bool failed = r.ExitCode() != kExitDone;
    ++(failed ? m_failed : m_done);
    m_inDoubt += inDoubt ? 1 : 0;
    // The port is a watched entry's name and the USB serial what the device says: shown, not obeyed.
    std::string line =
        cli::Say(msg::kTerminalLine,
                 {PrintableText(r.port), row.usbSerial.empty() ? "-" : PrintableText(row.usbSerial),
                  r.address.empty() ? "-" : r.address, WordOf(r.result), OneDecimal(r.seconds)});
    if (failed && !r.message.empty()) {
        line += "  " + LinkText(r.message);
    }
    std::fprintf(
        m_out, "%s\n%s%s\n", line.c_str(),
        cli::Say(msg::kTally, {std::to_string(m_done), std::to_string(m_failed), std::to_string(m_inDoubt)})
            .c_str(),
        failed && !m_quiet ? std::string(1, kBell).c_str() : "");
    std::fflush(m_out);
}

void StationScreen::Say(const std::string& line) {
    // Such a line names ports, and may carry a journal's multi-line error: one line, shown, not obeyed.
    const std::string shown = PrintableText(line);
    std::lock_guard lock(m_mutex);
    std::fprintf(m_out, "%s\n", shown.c_str());
    std::fflush(m_out);
}

}  // namespace cli
