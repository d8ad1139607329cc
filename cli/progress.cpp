/*
 * Keeps one line per port (port name, address, current step or result, and seconds since its first
 * step) and writes it either as one new line per change or, in place, as the whole block redrawn
 * over itself. Show starts a line's clock on its first step. Done freezes the elapsed time before
 * the result word is shown, so later redraws keep that figure.
 */
#include "cli/progress.h"

#include <algorithm>

#include "messages/printable_text.h"

namespace cli {

namespace {

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

Progress::Progress(std::vector<std::string> ports, bool quiet, bool inPlace, std::FILE* out)
    : m_quiet(quiet), m_inPlace(inPlace), m_out(out) {
    for (std::string& port : ports) {
        // A port may be a by-id name, which the device chose.
        m_lines.push_back(Line{PrintableText(port), "", NameOf(cli::Step::Waiting), {}, false, -1});
    }
}

std::string Progress::Text(const Line& line) const {
    size_t width = 0;
    // Ports are padded to the longest name plus two spaces. With ttyUSB0 and ttyACM10 the width is
    // 8, so ttyUSB0 gets three spaces. A missing address shows as eight dashes, and the step is
    // padded to 24 columns, with at least one space after a longer step.
    for (const Line& l : m_lines) {
        width = std::max(width, l.port.size());
    }
    char seconds[32] = "";
    if (line.started) {
        std::snprintf(seconds, sizeof seconds, "%5.1fs",
                      line.finished >= 0 ? line.finished : Since(line.start));
    }
    std::string text = line.port + std::string(width - line.port.size() + 2, ' ');
    text += (line.address.empty() ? std::string(8, '-') : line.address) + "  ";
    text += line.step;
    text += std::string(line.step.size() < 24 ? 24 - line.step.size() : 1, ' ');
    return text + seconds;
}

void Progress::Redraw() {
    if (m_drawn) {
        // After the first draw the cursor moves up by the line count, then each line is cleared
        // and rewritten, so the block is overwritten rather than repeated.
        std::fprintf(m_out, "\x1b[%zuA", m_lines.size());
    }
    for (const Line& line : m_lines) {
        std::fprintf(m_out, "\r\x1b[K%s\n", Text(line).c_str());
    }
    m_drawn = true;
    std::fflush(m_out);
}

void Progress::Step(size_t index, cli::Step step) {
    Show(index, NameOf(step));
}

void Progress::Show(size_t index, const char* what) {
    Line& line = m_lines.at(index);
    if (!line.started) {
        line.started = true;
        line.start = std::chrono::steady_clock::now();
    }
    line.step = what;
    if (m_quiet) {
        return;
    }
    if (m_inPlace) {
        Redraw();
    } else {
        std::fprintf(m_out, "%s\n", Text(line).c_str());
        std::fflush(m_out);
    }
}

void Progress::Address(size_t index, const std::string& address) {
    m_lines.at(index).address = address;
}

void Progress::Done(size_t index, Result result) {
    Line& line = m_lines.at(index);
    if (line.started) {
        line.finished = Since(line.start);
    }
    Show(index, WordOf(result));
}

void Progress::Tick() {
    // Nothing has been drawn before the first Show, so a tick before any step prints nothing.
    if (!m_quiet && m_inPlace && m_drawn) {
        Redraw();
    }
}

}  // namespace cli
