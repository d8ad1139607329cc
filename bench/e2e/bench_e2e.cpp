// bench_e2e: the console's real main window (offscreen) and link against quorvane-sim paced like
// a 4800-baud line, through a relay that notes when bytes pass. Prints, for each command, the
// median over several runs of the time from the button's request bit to the reply handled, beside
// the time its bytes need on the wire, and the console's share of it: request bit to the
// request's first byte on the wire, the reply's last byte to the reply handled, and how late the
// simulator's last byte is against its nominal pacing. Then the turnaround (a reply's last byte to
// the first byte of a request asked for while it was awaited), a reply behind 100 bytes of noise,
// the console idling with the port open (CPU, context switches, the worker's wake-ups), its peak
// memory, and the time from process start to the main window shown.
//
// Usage: bench_e2e [--runs N] [--idle-seconds S] [--burst N:US]
// --burst: the simulator hands its replies over in bursts (quorvane-sim --burst), as a USB adapter
// does, to compare the turnaround with the Windows link's figure on the same line.

#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/e2e/process_stats.h"
#include "bench/e2e/wire_relay.h"
#include "link/frame.h"
#include "link/link_engine.h"
#include "link/reply.h"
#include "serial/serial_port.h"
#include "tests/support/sim_process.h"
#include "tests/support/window_driver.h"
#include "ui/cascade_dlg.h"
#include "ui/config_dlg.h"
#include "ui/win/application.h"
#include "window/resource.h"

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;
using namespace std::chrono_literals;

constexpr double kBytesPerSecond = 4800.0 / 10;  // 8N1: start, eight data bits, stop
constexpr double kRatioGoal = 1.02;
constexpr double kLatencyGoalMs = 1.0;
constexpr double kIdleCpuGoalPercent = 0.05;
constexpr double kIdleSwitchesGoal = 5.0;  // per second, the whole process
constexpr double kIdleWakeupsGoal = 1.0;   // per second, the worker
constexpr double kNoiseGoalMs = 5.0;
constexpr size_t kNoiseBytes = 100;
constexpr double kMemoryGoalMiB = 80.0;
constexpr const char* kNotConnected = "设备未连接";

// When the last reply was handled: the console's reply handling returned on the worker.
std::atomic<Clock::rep> g_handledAt{0};

class StampedReplies : public LinkObserver {
public:
    explicit StampedReplies(LinkObserver& console) : m_console(console) {}

    void OnAwaiting(const CommandInfo& command) override { m_console.OnAwaiting(command); }
    void OnFrame(const uint8_t* frame, size_t size, const FrameJudgement& judgement) override {
        m_console.OnFrame(frame, size, judgement);
    }
    void OnReply(const ReplyEvent& event) override {
        m_console.OnReply(event);
        g_handledAt.store(Clock::now().time_since_epoch().count());
    }
    void OnLineLost() override { m_console.OnLineLost(); }

private:
    LinkObserver& m_console;
};

Clock::time_point HandledAt() {
    return Clock::time_point(Clock::duration(g_handledAt.load()));
}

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

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

const char* Verdict(bool met) {
    return met ? "met" : "MISSED";
}

// One exchange as the relay saw it.
struct Timing {
    double totalMs;    // request bit to reply handled, as the technician sees it
    double toWireMs;   // request bit to the request's first byte on the wire
    double handledMs;  // the reply's last byte to the reply handled
    double simLateMs;  // the reply's last byte against the request's last plus the reply's wire time
};

std::vector<uint8_t> NoiseThenConnectReply() {
    std::mt19937 random(7);
    std::vector<uint8_t> bytes;
    while (bytes.size() < kNoiseBytes) {
        auto byte = static_cast<uint8_t>(random());
        if (byte != FRAME_START) {
            bytes.push_back(byte);
        }
    }
    const uint8_t data[] = {CMD_CONNECT, DATA_TAG, 1, 1};
    uint8_t frame[FRAME_MAX_SIZE];
    size_t size = EncodeFrame(CTRL_REQUEST, data, sizeof data, frame);
    bytes.insert(bytes.end(), frame, frame + size);
    return bytes;
}

class Bench {
public:
    Bench(int runs, int idleSeconds, std::string burst)
        : m_runs(runs), m_idleSeconds(idleSeconds), m_burst(std::move(burst)) {}
    ~Bench() { m_relay.reset(); }  // before the simulator it listens to

    // Inside the main window's modal run; false when a step failed (reported on stderr).
    bool Run() {
        m_startup = bench_e2e::SinceProcessStart();
        if (!m_driver.Window()->isVisible()) {
            return Fail("the main window is not shown");
        }
        std::vector<std::string> simOptions{"--seed", "1"};
        if (!m_burst.empty()) {
            simOptions.insert(simOptions.end(), {"--burst", m_burst});
        }
        m_sim.emplace(simOptions);
        if (!m_sim->Started()) {
            return Fail(m_sim->Error());
        }
        m_relay.emplace(m_sim->DevicePath());
        if (!m_relay->Started()) {
            return Fail("no relay to the simulator");
        }
        setenv("QUORVANE_COM1", m_relay->ConsoleDevice().c_str(), 1);
        m_dlg.SetCurSel(IDC_PORT_LIST, 0);
        if (!m_driver.Click(IDC_OPEN_PORT) || m_dlg.GetText(IDC_OPEN_PORT) != "关闭串口") {
            return Fail("COM1 does not open");
        }
        m_dlg.m_link.SetObserver(&m_stamped);
        for (const Command& command : Commands()) {
            std::vector<Timing> timings;
            for (int run = 0; run < m_runs; ++run) {
                std::optional<Timing> timing = Exchange(command);
                if (!timing) {
                    return Fail(std::string("no good reply to ") + command.name);
                }
                timings.push_back(*timing);
            }
            Report(command, timings);
        }
        if (!MeasureTurnaround() || !MeasureNoise()) {
            return false;
        }
        MeasureIdle();
        return true;
    }

    bool Summary() const {
        const double memory = bench_e2e::PeakMemoryMiB();
        std::printf(
            "\nbeyond: median minus the reply's wire time; paced: (wire + beyond) / wire, the ratio\n"
            "to expect where the request's bytes take their wire time too. bit>wire: request bit to\n"
            "its first byte on the wire; last>done: reply's last byte to reply handled; sim late: the\n"
            "simulator's last byte against the request's end plus one byte time per reply byte after\n"
            "the first.\n");
        const bool ratio = m_worstRatio <= kRatioGoal;
        const bool latency = m_worstLatencyMs < kLatencyGoalMs && m_turnaroundMs < kLatencyGoalMs;
        const bool cpu = m_idle.cpuPercent < kIdleCpuGoalPercent;
        const bool switches = m_idle.switchesPerSecond <= kIdleSwitchesGoal;
        const bool wakeups =
            m_idle.workerWakeupsPerSecond && *m_idle.workerWakeupsPerSecond <= kIdleWakeupsGoal;
        const bool noise = m_noiseMs <= kNoiseGoalMs;
        std::printf("\nGoal, exchange with the request paced at most %.2f x wire time: %s (worst %.3f)\n",
                    kRatioGoal, Verdict(ratio), m_worstRatio);
        std::printf("Goal, medians of bit>wire, last>done and turnaround under %.0f ms: %s\n", kLatencyGoalMs,
                    Verdict(latency));
        std::printf("Turnaround, median: %.3f ms\n", m_turnaroundMs);
        std::printf(
            "Reply behind %zu noise bytes, its last byte to handled, median: %.3f ms (goal %.0f ms): %s\n",
            kNoiseBytes, m_noiseMs, kNoiseGoalMs, Verdict(noise));
        std::printf(
            "Idle with the port open, over %d s once the text cursor rests (%lld s after the last "
            "input):\n",
            m_idleSeconds, static_cast<long long>(win::kCursorRestAfter.count()));
        std::printf("  CPU %.3f %% of one core, whole process (goal under %.2f %%): %s\n", m_idle.cpuPercent,
                    kIdleCpuGoalPercent, Verdict(cpu));
        std::printf("  context switches %.1f a second, whole process (goal at most %.0f): %s\n",
                    m_idle.switchesPerSecond, kIdleSwitchesGoal, Verdict(switches));
        if (m_idle.workerWakeupsPerSecond) {
            std::printf("  worker wake-ups %.1f a second (goal at most %.0f): %s; its CPU %.3f %%\n",
                        *m_idle.workerWakeupsPerSecond, kIdleWakeupsGoal, Verdict(wakeups),
                        m_idle.workerCpuPercent);
        } else {
            std::printf("  worker wake-ups: the worker thread was not found\n");
        }
        PrintAside(m_idle);
        std::printf(
            "Idle before that, while the cursor blinks: CPU %.3f %%, %.1f context switches a second\n",
            m_blinking.cpuPercent, m_blinking.switchesPerSecond);
        PrintAside(m_blinking);
        std::printf("Peak memory (resident): %.1f MiB (goal under %.0f MiB): %s\n", memory, kMemoryGoalMiB,
                    Verdict(memory < kMemoryGoalMiB));
        if (m_startup) {
            std::printf("Process start to main window shown: %lld ms (10 ms resolution)\n",
                        static_cast<long long>(m_startup->count()));
        }
        return ratio && latency && cpu && switches && wakeups && noise && memory < kMemoryGoalMiB;
    }

    CSerialPort m_port;
    CCascadeDlg m_cascade;
    CConfigDlg m_dlg{m_port, m_cascade};
    testing_support::WindowDriver m_driver{m_dlg};
    StampedReplies m_stamped{m_dlg.m_replies};

private:
    // Clicks the button, which sets the request bit, and serves the window until the reply is
    // handled: the result box presented, or for connect the status written and nothing awaited.
    // The start time of the click, or nullopt when no good reply came.
    std::optional<Clock::time_point> Ask(const Command& command) {
        // A technician's click comes at any moment.
        m_driver.PumpFor(std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 40)(m_random)));
        std::optional<Clock::time_point> presented;
        m_driver.SetWhileBoxOpen([&presented](const win::MessageBoxRequest&) {
            if (!presented) {
                presented = Clock::now();
            }
        });
        const size_t shown = m_driver.Boxes().size();
        m_relay->Clear();
        g_handledAt.store(0);
        const Clock::time_point start = Clock::now();
        if (!m_driver.Click(command.button)) {
            return std::nullopt;
        }
        bool handled = false;
        if (command.endsInBox) {
            handled = m_driver.PumpUntil([&] { return presented.has_value(); }, 15s) &&
                      m_driver.Boxes()[shown].icon == win::Icon::Information;
        } else {
            handled = m_driver.PumpUntil(
                [&] {
                    return m_dlg.GetText(IDC_STATUS) != kNotConnected && m_dlg.m_link.Awaited() == PEND_NONE;
                },
                15s);
        }
        handled = handled && m_driver.PumpUntil([] { return g_handledAt.load() != 0; }, 5s);
        m_driver.SetWhileBoxOpen({});
        return handled ? std::optional(start) : std::nullopt;
    }

    std::optional<Timing> Exchange(const Command& command) {
        std::optional<Clock::time_point> start = Ask(command);
        if (!start) {
            return std::nullopt;
        }
        std::optional<Clock::time_point> requestFirst, requestLast, replyLast;
        for (const auto& chunk : m_relay->Chunks()) {
            if (chunk.fromConsole) {
                requestFirst = requestFirst.value_or(chunk.at);
                requestLast = chunk.at;
            } else {
                replyLast = chunk.at;
            }
        }
        if (!requestFirst || !replyLast) {
            return std::nullopt;
        }
        const Clock::time_point handled = HandledAt();
        return Timing{Millis(handled - *start).count(), Millis(*requestFirst - *start).count(),
                      Millis(handled - *replyLast).count(),
                      Millis(*replyLast - *requestLast).count() - WireMs(command.replyBytes - 1)};
    }

    void Report(const Command& command, const std::vector<Timing>& timings) {
        if (!m_headerPrinted) {
            std::printf("Each command %d times against quorvane-sim paced at 4800 baud 8N1%s%s\n\n", m_runs,
                        m_burst.empty() ? "" : ", replies in bursts N:US ", m_burst.c_str());
            std::printf("%-10s %6s %6s %8s %10s %7s %8s %10s %10s %9s\n", "command", "request", "reply",
                        "wire ms", "median ms", "beyond", "paced", "bit>wire", "last>done", "sim late");
            m_headerPrinted = true;
        }
        std::vector<double> total, toWire, handled, simLate;
        for (const Timing& t : timings) {
            total.push_back(t.totalMs);
            toWire.push_back(t.toWireMs);
            handled.push_back(t.handledMs);
            simLate.push_back(t.simLateMs);
        }
        const double wire = WireMs(command.requestBytes + command.replyBytes);
        // The pseudo-terminal takes the request at once; only the reply's bytes are paced. What
        // the median holds beyond the reply's wire time is the console's and the simulator's
        // share; added to the whole wire time it estimates the ratio on a line that paces the
        // request too.
        const double beyond = Median(total) - WireMs(command.replyBytes);
        const double paced = (wire + beyond) / wire;
        m_worstRatio = std::max(m_worstRatio, paced);
        m_worstLatencyMs = std::max({m_worstLatencyMs, Median(toWire), Median(handled)});
        std::printf("%-10s %4zu B %4zu B %8.1f %10.1f %7.2f %8.3f %10.3f %10.3f %9.2f\n", command.name,
                    command.requestBytes, command.replyBytes, wire, Median(total), beyond, paced,
                    Median(toWire), Median(handled), Median(simLate));
    }

    // Connect, and once its request is on the wire, read the running parameters: from the
    // connect reply's last byte to the read request's first.
    bool MeasureTurnaround() {
        std::vector<double> turnarounds;
        const std::vector<Command> commands = Commands();
        for (int run = 0; run < m_runs; ++run) {
            m_driver.PumpFor(20ms);
            m_relay->Clear();
            if (!m_driver.Click(IDC_CONNECT) ||
                !m_driver.PumpUntil([&] { return !m_relay->Chunks().empty(); }, 5s) ||
                !m_driver.Click(IDC_READ_RUN)) {
                return Fail("connect did not go out");
            }
            const size_t shown = m_driver.Boxes().size();
            if (!m_driver.AwaitBoxCount(shown + 1, 15s)) {
                return Fail("no reply to the read after connect");
            }
            std::optional<Clock::time_point> connectReplyLast, readFirst;
            size_t requestBytes = 0;
            for (const auto& chunk : m_relay->Chunks()) {
                if (chunk.fromConsole) {
                    requestBytes += chunk.size;
                    if (requestBytes > commands[0].requestBytes && !readFirst) {
                        readFirst = chunk.at;
                    }
                } else if (!readFirst) {
                    connectReplyLast = chunk.at;
                }
            }
            if (!connectReplyLast || !readFirst) {
                return Fail("the turnaround was not seen on the wire");
            }
            turnarounds.push_back(Millis(*readFirst - *connectReplyLast).count());
        }
        m_turnaroundMs = Median(turnarounds);
        return true;
    }

    // A scripted peer answers connect with noise that holds no 0x68, then the reply, at once.
    bool MeasureNoise() {
        std::vector<double> times;
        const Command connect = Commands()[0];
        for (int run = 0; run < m_runs; ++run) {
            m_relay->AnswerNextRequest(NoiseThenConnectReply());
            if (!Ask(connect)) {
                return Fail("no reply behind the noise");
            }
            const auto chunks = m_relay->Chunks();
            auto answer =
                std::find_if(chunks.begin(), chunks.end(), [](const auto& c) { return !c.fromConsole; });
            if (answer == chunks.end()) {
                return Fail("the scripted answer was not sent");
            }
            times.push_back(Millis(HandledAt() - answer->at).count());
        }
        m_noiseMs = Median(times);
        return true;
    }

    // The console's own loop as it waits for the technician, first while the text cursor still
    // blinks after the last click, then once it rests.
    void MeasureIdle() {
        // The technician clicks into an edit and walks away.
        m_driver.Focus(IDC_OPEN_PORT);
        m_driver.Focus(IDC_LOGIN_INTERVAL);
        m_blinking = MeasureSpan(std::chrono::duration_cast<std::chrono::seconds>(win::kCursorRestAfter));
        m_idle = MeasureSpan(std::chrono::seconds(m_idleSeconds));
    }

    struct IdleFigures {
        double cpuPercent = 0;
        double switchesPerSecond = 0;
        std::optional<double> workerWakeupsPerSecond;
        double workerCpuPercent = 0;
        std::optional<double> windowWakeupsPerSecond;
        double windowCpuPercent = 0;
        std::optional<double> simCpuPercent;
    };

    IdleFigures MeasureSpan(std::chrono::seconds span) {
        IdleFigures f;
        // The readings from /proc cost CPU time of their own: outside the span the clock covers.
        const auto simBefore = bench_e2e::ProcessCpuTime(m_sim->Pid());
        const long switchesBefore = bench_e2e::ContextSwitches();
        const auto workerBefore = bench_e2e::WorkerFigures();
        const auto windowBefore = bench_e2e::MainThreadFigures();
        const auto cpuBefore = bench_e2e::OwnCpuTime();
        const Clock::time_point start = Clock::now();
        QEventLoop idle;
        QTimer::singleShot(span, &idle, &QEventLoop::quit);
        idle.exec();
        const double wall = Millis(Clock::now() - start).count();
        f.cpuPercent = Millis(bench_e2e::OwnCpuTime() - cpuBefore).count() * 100.0 / wall;
        f.switchesPerSecond =
            static_cast<double>(bench_e2e::ContextSwitches() - switchesBefore) * 1000.0 / wall;
        const auto workerAfter = bench_e2e::WorkerFigures();
        if (workerBefore && workerAfter) {
            f.workerWakeupsPerSecond =
                static_cast<double>(workerAfter->contextSwitches - workerBefore->contextSwitches) * 1000.0 /
                wall;
            f.workerCpuPercent = Millis(workerAfter->cpu - workerBefore->cpu).count() * 100.0 / wall;
        }
        const auto windowAfter = bench_e2e::MainThreadFigures();
        if (windowBefore && windowAfter) {
            f.windowWakeupsPerSecond =
                static_cast<double>(windowAfter->contextSwitches - windowBefore->contextSwitches) * 1000.0 /
                wall;
            f.windowCpuPercent = Millis(windowAfter->cpu - windowBefore->cpu).count() * 100.0 / wall;
        }
        const auto simAfter = bench_e2e::ProcessCpuTime(m_sim->Pid());
        if (simBefore && simAfter) {
            f.simCpuPercent = Millis(*simAfter - *simBefore).count() * 100.0 / wall;
        }
        return f;
    }

    static void PrintAside(const IdleFigures& f) {
        if (f.windowWakeupsPerSecond) {
            std::printf("  (the window thread: %.1f wake-ups a second, CPU %.3f %%)\n",
                        *f.windowWakeupsPerSecond, f.windowCpuPercent);
        }
        if (f.simCpuPercent) {
            std::printf("  (the simulator meanwhile: %.2f %% of one core)\n", *f.simCpuPercent);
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
    std::string m_burst;  // quorvane-sim's --burst, or empty
    std::optional<testing_support::SimProcess> m_sim;
    std::optional<bench_e2e::WireRelay> m_relay;
    std::mt19937 m_random{1};
    std::optional<std::chrono::milliseconds> m_startup;
    bool m_headerPrinted = false;
    double m_worstRatio = 0;
    double m_worstLatencyMs = 0;
    double m_turnaroundMs = 0;
    double m_noiseMs = 0;
    IdleFigures m_blinking;
    IdleFigures m_idle;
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
    std::string burst;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--runs") == 0 && hasValue && ParseCount(argv[i + 1], 1, 1000, runs)) {
            ++i;
        } else if (std::strcmp(argv[i], "--idle-seconds") == 0 && hasValue &&
                   ParseCount(argv[i + 1], 1, 3600, idleSeconds)) {
            ++i;
        } else if (std::strcmp(argv[i], "--burst") == 0 && hasValue) {
            // The simulator checks the value and says what is wrong with it.
            burst = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: bench_e2e [--runs N (1-1000)] [--idle-seconds S (1-3600)] [--burst N:US]\n");
            return 2;
        }
    }
    // The window is measured, not looked at.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    win::Application application(argc, argv, win::AppInfo{"bench_e2e", "1.0.0.1", "", "", ""});

    Bench bench(runs, idleSeconds, burst);
    bool measured = false;
    bench.m_driver.Run([&] { measured = bench.Run(); });
    if (!measured) {
        return 2;
    }
    return bench.Summary() ? 0 : 1;
}
