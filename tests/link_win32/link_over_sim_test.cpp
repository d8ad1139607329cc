// The link worker, reply handling and the Win32 serial backend together on COM1, which the runner
// maps to quorvane-sim's pseudo-terminal (qv-pty-peer --sim): the console's exchanges without the
// window toolkit, on Windows code, against the simulated terminal paced like a 4800-baud line, and
// in a second run with its replies handed over in bursts (QUORVANE_SIM_BURST names their shape).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "console/console_replies.h"
#include "console/session.h"
#include "link/frame.h"
#include "link/link_engine.h"
#include "params/terminal_params.h"
#include "serial/serial_port.h"
#include "tests/support/headless_window.h"
#include "window/resource.h"

namespace {

template <typename Condition>
bool WaitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class LinkOverSim : public ::testing::Test {
protected:
    void SetUp() override {
        m_port.SetParams(1, 8, 0, 0, 4800);
        ASSERT_TRUE(m_port.Open()) << "COM1 did not open; the runner maps it to the simulator's pty";
        m_link.Start(&m_port);
    }

    void TearDown() override {
        m_link.Stop();
        m_port.Close();
    }

    bool BoxShown(const std::string& text) {
        return WaitFor([&] {
            for (const win::RecordedBox& box : m_window.Boxes()) {
                if (box.text == text) {
                    return true;
                }
            }
            return false;
        });
    }

    win::HeadlessWindow m_window;
    CSerialPort m_port;
    Link m_link;
    TerminalParams m_terminal;
    std::atomic<bool> m_runParamsRead{false};
    ConsoleReplies m_replies{m_link, m_window, m_terminal, m_runParamsRead};
};

TEST_F(LinkOverSim, ConnectsAndReadsBothParameterSets) {
    m_link.LinkRequest(REQ_CONNECT);
    EXPECT_TRUE(WaitFor([&] {
        return m_window.GetText(IDC_STATUS).find("设备处于配置模式") != std::string::npos;
    })) << "status: "
        << m_window.GetText(IDC_STATUS);

    m_link.LinkRequest(REQ_READ_RUN);
    EXPECT_TRUE(BoxShown("召唤运行参数成功"));
    EXPECT_TRUE(m_runParamsRead.load());

    m_link.LinkRequest(REQ_READ_NET);
    EXPECT_TRUE(BoxShown("召唤网络参数成功"));
    EXPECT_TRUE(WaitFor([this] { return m_link.Awaited() == PEND_NONE; }));
}

// Counts what the link made of every frame and reply; any thread may read the counts.
class CountingReplies : public LinkObserver {
public:
    void OnFrame(const uint8_t*, size_t, const FrameJudgement& judgement) override {
        if (judgement.verdict != TraceVerdict::Good) {
            failed.fetch_add(1);
        }
    }
    void OnReply(const ReplyEvent& event) override {
        if (event.outcome == ReplyOutcome::TimedOut) {
            timedOut.fetch_add(1);
        } else if (event.outcome == ReplyOutcome::Ok) {
            ok.fetch_add(1);
        } else {
            other.fetch_add(1);
        }
    }
    int Ended() const { return ok.load() + timedOut.load() + other.load(); }

    std::atomic<int> failed{0};
    std::atomic<int> ok{0};
    std::atomic<int> timedOut{0};
    std::atomic<int> other{0};
};

// However the bytes come (in the bursts run, clumped and a little slower than the wire), each
// reply is taken whole, as the answer awaited, before the console's reply time-out: no frame
// fails its checks or is given up as stalled, and no reply is lost to a time-out.
TEST_F(LinkOverSim, EveryReplyIsTakenWholeAndInTime) {
    CountingReplies counting;
    m_link.SetObserver(&counting);
    m_link.SetReplyDeadline(std::chrono::milliseconds(REPLY_TIMEOUT_MS));
    constexpr uint32_t kRequests[] = {REQ_CONNECT, REQ_READ_RUN, REQ_READ_NET};
    constexpr int kRounds = 3;
    int asked = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (uint32_t bit : kRequests) {
            m_link.LinkRequest(bit);
            ++asked;
            ASSERT_TRUE(WaitFor([&] { return counting.Ended() >= asked; })) << "request " << asked;
        }
    }
    EXPECT_EQ(counting.ok.load(), asked);
    EXPECT_EQ(counting.timedOut.load(), 0);
    EXPECT_EQ(counting.other.load(), 0);
    EXPECT_EQ(counting.failed.load(), 0);
    m_link.Stop();  // before the observer goes
}

TEST_F(LinkOverSim, ClosingThePortEndsTheWorkersWaitAndABitSetMeanwhileGoesOutOnOpen) {
    // The worker is asleep on the line by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_port.Close());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1))
        << "Close waited for the worker";

    m_link.LinkRequest(REQ_CONNECT);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(m_port.Open());
    EXPECT_TRUE(WaitFor([&] {
        return m_window.GetText(IDC_STATUS).find("设备处于配置模式") != std::string::npos;
    })) << "status: "
        << m_window.GetText(IDC_STATUS);
}

// The figures of the link under this system, printed rather than asserted: Wine is not Windows,
// and a loaded machine would fail a timed assertion for no fault of the link.
//
// Each round asks for the connect exchange and, as its reply is handled, for the running
// parameters. The connect exchange is timed here, from the request bit to its reply handled; the
// turnaround is timed by the simulator on the line itself (its gap file, which qv-pty-peer names
// in QUORVANE_SIM_GAPS): from the connect reply's last byte to the read request's first.

// Wire times at 4800 baud, 10 bits a byte. The simulator paces its replies like the line, but it
// hands each byte to the pty as that byte's time begins, so a reply's last byte is in one byte
// time before a wire would have brought it; that byte time is added back. The pty carries a
// request at once, so a request's wire time is added to what is measured, as if the request too
// had been paced.
constexpr double kMsPerByte = 10.0 * 1000.0 / 4800.0;
constexpr double kConnectRequestMs = 34 * kMsPerByte;
constexpr double kConnectReplyMs = 16 * kMsPerByte;

// Times the first reply of each round as it reaches the console's reply handling, and asks for
// the running parameters while handling it, as an operator's next click would.
class TimedReplies : public LinkObserver {
public:
    TimedReplies(Link& link, LinkObserver& console) : m_link(link), m_console(console) {}

    void OnAwaiting(const CommandInfo& command) override { m_console.OnAwaiting(command); }
    void OnFrame(const uint8_t* frame, size_t size, const FrameJudgement& judgement) override {
        m_console.OnFrame(frame, size, judgement);
    }
    void OnReply(const ReplyEvent& event) override {
        const int index = handled.load();
        if (index == 0) {
            firstHandledAt = LinkClock::now();
        }
        m_console.OnReply(event);
        if (index == 0) {
            m_link.LinkRequest(REQ_READ_RUN);
        }
        handled.fetch_add(1);
    }

    LinkClock::time_point firstHandledAt;
    std::atomic<int> handled{0};

private:
    Link& m_link;
    LinkObserver& m_console;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Ms(LinkClock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The simulator's gap file: a line "CODE MICROSECONDS" per request, or "CODE -" before any reply.
struct Gap {
    unsigned code = 0;
    long long microseconds = -1;
};

std::vector<Gap> ReadGaps() {
    const char* unixPath = std::getenv("QUORVANE_SIM_GAPS");
    std::vector<Gap> gaps;
    if (unixPath == nullptr) {
        return gaps;
    }
    // Wine shows the Linux file system as drive Z:.
    std::ifstream in(std::string("Z:") + unixPath);
    std::string code, micros;
    while (in >> code >> micros) {
        Gap gap;
        gap.code = static_cast<unsigned>(std::stoul(code, nullptr, 16));
        if (micros != "-") {
            gap.microseconds = std::stoll(micros);
        }
        gaps.push_back(gap);
    }
    return gaps;
}

TEST_F(LinkOverSim, PrintsTheTurnaroundTheConnectRatioAndTheIdleWakeUps) {
    TimedReplies timed(m_link, m_replies);
    m_link.SetObserver(&timed);
    const size_t gapsBefore = ReadGaps().size();
    constexpr int kRounds = 7;
    std::vector<double> connectMs;
    for (int round = 0; round < kRounds; ++round) {
        timed.handled.store(0);
        const LinkClock::time_point asked = LinkClock::now();
        m_link.LinkRequest(REQ_CONNECT);
        ASSERT_TRUE(WaitFor([&] { return timed.handled.load() >= 2; })) << "round " << round;
        connectMs.push_back(Ms(timed.firstHandledAt - asked));
        ASSERT_TRUE(WaitFor([this] { return m_link.Awaited() == PEND_NONE; }));
    }

    // Each read request of the rounds came right after a connect reply.
    const std::vector<Gap> gaps = ReadGaps();
    std::vector<double> turnaroundMs;
    for (size_t i = gapsBefore; i < gaps.size(); ++i) {
        if (gaps[i].code == CMD_READ_RUN && gaps[i].microseconds >= 0) {
            turnaroundMs.push_back(static_cast<double>(gaps[i].microseconds) / 1000.0);
        }
    }
    ASSERT_EQ(turnaroundMs.size(), static_cast<size_t>(kRounds))
        << "the simulator's gap file (QUORVANE_SIM_GAPS) did not time every read request";

    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    constexpr int kIdleSeconds = 5;
    const uint64_t before = m_link.Waits();
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    const double idleWakeUps = static_cast<double>(m_link.Waits() - before) / kIdleSeconds;

    const double connect = Median(connectMs) + kConnectRequestMs + kMsPerByte;
    const double connectWire = kConnectRequestMs + kConnectReplyMs;
    const char* burst = std::getenv("QUORVANE_SIM_BURST");
    std::printf("link figures, median of %d rounds against the simulator paced at 4800 baud%s%s:\n", kRounds,
                burst != nullptr ? ", replies in bursts N:US " : "", burst != nullptr ? burst : "");
    std::printf(
        "  connect exchange, request paced: %.1f ms for %.1f ms of wire time, ratio %.3f (goal: at most "
        "1.02)\n",
        connect, connectWire, connect / connectWire);
    std::printf(
        "  turnaround, reply's last byte to the next request's first, on the line: %.2f ms, worst %.2f ms "
        "(goal: under 2 ms)\n",
        Median(turnaroundMs), *std::max_element(turnaroundMs.begin(), turnaroundMs.end()));
    std::printf("  idle with the port open: %.1f worker wake-ups a second (goal: at most 1)\n", idleWakeUps);
    EXPECT_TRUE(BoxShown("召唤运行参数成功"));
    m_link.Stop();  // before the timing observer goes
}

}  // namespace
