#pragma once
// Progress on standard error: on a terminal one line per terminal, redrawn in place (port, address,
// step, elapsed seconds); otherwise one line per step, so a log keeps every step.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "runner/result.h"

namespace cli {

class Progress {
public:
    Progress(std::vector<std::string> ports, bool quiet, bool inPlace, std::FILE* out = stderr);

    void Step(size_t index, cli::Step step);
    void Address(size_t index, const std::string& address);
    void Done(size_t index, Result result);
    // Redraws elapsed times on a terminal; call now and then.
    void Tick();

private:
    // A step's name, or at the end the result's word.
    void Show(size_t index, const char* what);

    struct Line {
        std::string port;
        std::string address;
        std::string step;
        std::chrono::steady_clock::time_point start;
        bool started = false;
        double finished = -1;  // seconds, once done
    };
    std::string Text(const Line& line) const;
    void Redraw();

    std::vector<Line> m_lines;
    bool m_quiet;
    bool m_inPlace;
    bool m_drawn = false;
    std::FILE* m_out;
};

}  // namespace cli
