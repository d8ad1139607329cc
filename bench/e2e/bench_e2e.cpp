// bench_e2e: the console's real main window (offscreen) and link against quorvane-sim paced like
// a 4800-baud line. Prints, for each command, the median over several runs of the time from the
// button's request bit to the reply handled, beside the time its bytes need on the wire; the
// console's CPU use while it idles with the port open; its peak memory; and the time from
// process start to the main window shown.
//
// Usage: bench_e2e [--runs N] [--idle-seconds S]

#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/e2e/process_stats.h"
#include "link/frame.h"
#include "link/link_engine.h"
#include "serial/serial_port.h"
#include "tests/support/sim_process.h"
#include "tests/support/window_driver.h"
#include "ui/cascade_dlg.h"
#include "ui/config_dlg.h"
#include "window/resource.h"
#include "ui/win/application.h"

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;
using namespace std::chrono_literals;

constexpr double kBytesPerSecond = 4800.0 / 10;  // 8N1: start, eight data bits, stop
constexpr double kRatioGoal = 1.15;
constexpr double kIdleCpuGoalPercent = 1.0;
constexpr double kMemoryGoalMiB = 80.0;
constexpr const char* kNotConnected = "设备未连接";

struct Command {
    const char* name;
    int button;
    size_t requestBytes;
    size_t replyBytes;
    bool endsInBox;  // the reply ends in a result box; connect's in the status box
};

std::vector<Command> Commands() {
    uint8_t data[FRAME_MAX_SIZE];
    const size_t result = 3 + FRAME_OVERHEAD;  // code, tag, result byte
    return {
        {"connect", IDC_CONNECT, WriteConnectData(data) + FRAME_OVERHEAD, 4 + FRAME_OVERHEAD, false},
        {"read run", IDC_READ_RUN, WriteReadRunData(data) + FRAME_OVERHEAD,
         2 + RUN_PAYLOAD_SIZE + FRAME_OVERHEAD, true},
        {"write run", IDC_WRITE_RUN, RUN_WRITE_DATA_SIZE + FRAME_OVERHEAD, result, true},
        {"read net", IDC_READ_NET, WriteReadNetData(data) + FRAME_OVERHEAD,
         2 + NET_PAYLOAD_SIZE + FRAME_OVERHEAD, true},
        {"write net", IDC_WRITE_NET, NET_WRITE_DATA_SIZE + FRAME_OVERHEAD, result, true},
    };
}

double WireMs(size_t bytes) {
    return static_cast<double>(bytes) * 1000.0 / kBytesPerSecond;
}

const char* Verdict(bool met) {
    return met ? "met" : "MISSED";
}

class Bench {
public:
    Bench(int runs, int idleSeconds) : m_runs(runs), m_idleSeconds(idleSeconds) {}

    // Inside the main window's modal run; false when a step failed (reported on stderr).
    bool Run() {
        m_startup = bench_e2e::SinceProcessStart();
        if (!m_driver.Window()->isVisible()) {
            return Fail("the main window is not shown");
        }
        m_sim.emplace(std::vector<std::string>{"--seed", "1"});
        if (!m_sim->Started()) {
            return Fail(m_sim->Error());
        }
        setenv("QUORVANE_COM1", m_sim->DevicePath().c_str(), 1);
        m_dlg.SetCurSel(IDC_PORT_LIST, 0);
        if (!m_driver.Click(IDC_OPEN_PORT) || m_dlg.GetText(IDC_OPEN_PORT) != "关闭串口") {
            return Fail("COM1 does not open");
        }
        for (const Command& command : Commands()) {
            std::vector<double> times;
            for (int run = 0; run < m_runs; ++run) {
                std::optional<double> ms = Exchange(command);
                if (!ms) {
                    return Fail(std::string("no good reply to ") + command.name);
                }
                times.push_back(*ms);
            }
            Report(command, times);
        }
        MeasureIdle();
        return true;
    }

    bool Summary() const {
        const double memory = bench_e2e::PeakMemoryMiB();
        std::printf(
            "\nbeyond: median minus the reply's wire time; paced: (wire + beyond) / wire, the ratio\n"
            "to expect where the request's bytes take their wire time too.\n");
        std::printf("\nGoal, exchange at most %.2f x wire time for every command: %s\n", kRatioGoal,
                    Verdict(m_worstRatio <= kRatioGoal));
        std::printf("Idle CPU, port open, over %d s: %.2f %% of one core (goal under %.0f %%): %s\n",
                    m_idleSeconds, m_idleCpuPercent, kIdleCpuGoalPercent,
                    Verdict(m_idleCpuPercent < kIdleCpuGoalPercent));
        if (m_simIdleCpuPercent) {
            std::printf("  (the simulator meanwhile: %.2f %% of one core)\n", *m_simIdleCpuPercent);
        }
        std::printf("Peak memory (resident): %.1f MiB (goal under %.0f MiB): %s\n", memory, kMemoryGoalMiB,
                    Verdict(memory < kMemoryGoalMiB));
        if (m_startup) {
            std::printf("Process start to main window shown: %lld ms (10 ms resolution)\n",
                        static_cast<long long>(m_startup->count()));
        }
        return m_worstRatio <= kRatioGoal && m_idleCpuPercent < kIdleCpuGoalPercent &&
               memory < kMemoryGoalMiB;
    }

    CSerialPort m_port;
    CCascadeDlg m_cascade;
    CConfigDlg m_dlg{m_port, m_cascade};
    testing_support::WindowDriver m_driver{m_dlg};

private:
    // Milliseconds from the click, which sets the request bit, to the reply handled: the result
    // box presented, or for connect the status written and the pending code cleared.
    std::optional<double> Exchange(const Command& command) {
        // A technician's click comes at any point of the worker's 10 ms cycle.
        m_driver.PumpFor(std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 40)(m_random)));
        std::optional<Clock::time_point> presented;
        m_driver.SetWhileBoxOpen([&presented](const win::MessageBoxRequest&) {
            if (!presented) {
                presented = Clock::now();
            }
        });
        const size_t shown = m_driver.Boxes().size();
        const Clock::time_point start = Clock::now();
        if (!m_driver.Click(command.button)) {
            return std::nullopt;
        }
        bool handled = false;
        Clock::time_point end;
        if (command.endsInBox) {
            handled = m_driver.PumpUntil([&] { return presented.has_value(); }, 15s) &&
                      m_driver.Boxes()[shown].icon == win::Icon::Information;
            end = presented.value_or(start);
        } else {
            handled = m_driver.PumpUntil(
                [&] {
                    return m_dlg.GetText(IDC_STATUS) != kNotConnected &&
                           g_linkState.pendingCode.load() == PEND_NONE;
                },
                15s);
            end = Clock::now();
        }
        m_driver.SetWhileBoxOpen({});
        if (!handled) {
            return std::nullopt;
        }
        return Millis(end - start).count();
    }

    void Report(const Command& command, std::vector<double> times) {
        if (!m_headerPrinted) {
            std::printf("Each command %d times against quorvane-sim paced at 4800 baud 8N1\n\n", m_runs);
            std::printf("%-10s %8s %6s %8s %10s %17s %6s %8s %9s\n", "command", "request", "reply", "wire ms",
                        "median ms", "(min - max)", "ratio", "beyond", "paced");
            m_headerPrinted = true;
        }
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        const double wire = WireMs(command.requestBytes + command.replyBytes);
        const double ratio = median / wire;
        m_worstRatio = std::max(m_worstRatio, ratio);
        // The pseudo-terminal takes the request at once; only the reply's bytes are paced. What
        // the median holds beyond the reply's wire time is the console's and the simulator's
        // share; added to the whole wire time it estimates the ratio on a line that paces the
        // request too.
        const double beyond = median - WireMs(command.replyBytes);
        std::printf("%-10s %6zu B %4zu B %8.1f %10.1f   (%5.1f - %5.1f) %6.2f %8.1f %9.2f\n", command.name,
                    command.requestBytes, command.replyBytes, wire, median, times.front(), times.back(),
                    ratio, beyond, (wire + beyond) / wire);
    }

    void MeasureIdle() {
        const auto cpuBefore = bench_e2e::OwnCpuTime();
        const auto simBefore = bench_e2e::ProcessCpuTime(m_sim->Pid());
        const Clock::time_point start = Clock::now();
        // The console's own loop, as it waits for the technician.
        QEventLoop idle;
        QTimer::singleShot(std::chrono::seconds(m_idleSeconds), &idle, &QEventLoop::quit);
        idle.exec();
        const double wall = Millis(Clock::now() - start).count();
        m_idleCpuPercent = Millis(bench_e2e::OwnCpuTime() - cpuBefore).count() * 100.0 / wall;
        const auto simAfter = bench_e2e::ProcessCpuTime(m_sim->Pid());
        if (simBefore && simAfter) {
            m_simIdleCpuPercent = Millis(*simAfter - *simBefore).count() * 100.0 / wall;
        }
    }

    bool Fail(const std::string& what) {
        std::fprintf(stderr, "bench_e2e: %s\n", what.c_str());
        if (m_sim) {
            std::fprintf(stderr, "%s", m_sim->Log().c_str());
        }
        return false;
    }

    int m_runs;
    int m_idleSeconds;
    std::optional<testing_support::SimProcess> m_sim;
    std::mt19937 m_random{1};
    std::optional<std::chrono::milliseconds> m_startup;
    bool m_headerPrinted = false;
    double m_worstRatio = 0;
    double m_idleCpuPercent = 0;
    std::optional<double> m_simIdleCpuPercent;
};

bool ParseCount(const char* text, int low, int high, int& value) {
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || n < low || n > high) {
        return false;
    }
    value = static_cast<int>(n);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 7;
    int idleSeconds = 10;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--runs") == 0 && hasValue && ParseCount(argv[i + 1], 1, 1000, runs)) {
            ++i;
        } else if (std::strcmp(argv[i], "--idle-seconds") == 0 && hasValue &&
                   ParseCount(argv[i + 1], 1, 3600, idleSeconds)) {
            ++i;
        } else {
            std::fprintf(stderr, "usage: bench_e2e [--runs N (1-1000)] [--idle-seconds S (1-3600)]\n");
            return 2;
        }
    }
    // The window is measured, not looked at.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    win::Application application(argc, argv, win::AppInfo{"bench_e2e", "1.0.0.1", "", "", ""});

    Bench bench(runs, idleSeconds);
    bool measured = false;
    bench.m_driver.Run([&] { measured = bench.Run(); });
    if (!measured) {
        return 2;
    }
    return bench.Summary() ? 0 : 1;
}
