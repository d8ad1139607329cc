// Each fault switch of the simulator, once: the console ends the exchange as it should (a timeout
// message in the log box, a failure box, or nothing at all) and the next clean request succeeds.

#include "link/link_engine.h"
#include "tests/e2e/e2e_fixture.h"

namespace e2e_test {
namespace {

struct ExpectedBox {
    const char* text;
    const char* caption;
    win::Icon icon;
};

const ExpectedBox kReadRunOk{"召唤运行参数成功", "上传运行参数", win::Icon::Information};
const ExpectedBox kReadRunFailed{"召唤运行参数失败", "上传运行参数", win::Icon::Error};
const ExpectedBox kWriteRunOk{"运行参数下载成功", "下载运行参数", win::Icon::Information};
const ExpectedBox kWriteRunFailed{"运行参数下载失败", "下载运行参数", win::Icon::Error};
const ExpectedBox kReadNetOk{"召唤网络参数成功", "上传网络参数", win::Icon::Information};
const ExpectedBox kReadNetFailed{"召唤网络参数失败", "上传网络参数", win::Icon::Error};
const ExpectedBox kWriteNetOk{"网络参数下载成功", "下载网络参数", win::Icon::Information};
const ExpectedBox kWriteNetFailed{"网络参数下载失败", "下载网络参数", win::Icon::Error};

enum class Before { Open, Connect, ConnectAndReadRun };

struct FaultCase {
    const char* name;
    std::vector<std::string> simOptions;
    Before before;
    int button;  // the request the fault hits, pressed again afterwards for the clean one
    const char* log;
    std::vector<ExpectedBox> boxes;
    // Longer for faults whose reply takes its time: a frame in pieces with gaps (about 300 ms for a
    // long reply), noise that holds a false start until the line has been quiet for the stall limit.
    unsigned replyTimeoutMs = kReplyTimeoutMs;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

// The box of a clean request; none for connect, whose answer shows in the status box.
std::vector<ExpectedBox> CleanOutcome(int button) {
    switch (button) {
        case IDC_READ_RUN:
            return {kReadRunOk};
        case IDC_WRITE_RUN:
            return {kWriteRunOk};
        case IDC_READ_NET:
            return {kReadNetOk};
        case IDC_WRITE_NET:
            return {kWriteNetOk};
        default:
            return {};
    }
}

class FaultTest : public EndToEndTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    // Presses `button` and waits for `log` and `boxes`; then checks that nothing more comes,
    // not even once the reply timeout has passed.
    void ExpectOutcome(int button, const std::string& log, const std::vector<ExpectedBox>& boxes) {
        const size_t before = Boxes().size();
        Click(button);
        if (!log.empty()) {
            EXPECT_TRUE(AwaitText(IDC_LOG, log)) << Text(IDC_LOG);
        }
        EXPECT_TRUE(m_driver.AwaitBoxCount(before + boxes.size()));
        EXPECT_TRUE(PumpUntil([this] { return m_dlg.m_link.Awaited() == PEND_NONE; }));
        m_driver.PumpFor(std::chrono::milliseconds(GetParam().replyTimeoutMs + 200));
        EXPECT_EQ(Text(IDC_LOG), log);
        ASSERT_EQ(Boxes().size(), before + boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i) {
            const win::MessageBoxRequest& shown = Boxes()[before + i];
            EXPECT_EQ(shown.text, boxes[i].text);
            EXPECT_EQ(shown.caption, boxes[i].caption);
            EXPECT_EQ(shown.icon, boxes[i].icon);
        }
    }
};

TEST_P(FaultTest, EndsAsSpecifiedAndTheNextRequestSucceeds) {
    const FaultCase& c = GetParam();
    std::vector<std::string> options;
    for (const std::string& fault : c.simOptions) {
        options.insert(options.end(), {"--fault", fault});
    }
    options.insert(options.end(), {"--late-ms", std::to_string(2 * c.replyTimeoutMs), "--seed", "7"});
    CConfigDlg::SetReplyTimeoutForTesting(c.replyTimeoutMs);
    ASSERT_NO_FATAL_FAILURE(StartSim(options));
    Run([&] {
        ASSERT_NO_FATAL_FAILURE(OpenCom1());
        if (c.before != Before::Open) {
            ASSERT_NO_FATAL_FAILURE(ConnectReady());
        }
        if (c.before == Before::ConnectAndReadRun) {
            ASSERT_NO_FATAL_FAILURE(ExpectBox(IDC_READ_RUN, kReadRunOk.text, kReadRunOk.caption));
        }
        const unsigned buttons = DeviceButtonState();

        ASSERT_NO_FATAL_FAILURE(ExpectOutcome(c.button, c.log, c.boxes));
        EXPECT_EQ(DeviceButtonState(), buttons);

        Click(IDC_CLEAR_LOG);
        ASSERT_NO_FATAL_FAILURE(ExpectOutcome(c.button, "", CleanOutcome(c.button)));
        if (c.button == IDC_CONNECT) {
            EXPECT_EQ(Text(IDC_STATUS), kReadyConfig);
            EXPECT_EQ(DeviceButtonState(), kAllButtons);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(
        FaultCase{"Silent", {"silent:connect:1"}, Before::Open, IDC_CONNECT, "连接设备应答超时\r\n", {}},
        FaultCase{"Tag", {"tag:connect:1"}, Before::Open, IDC_CONNECT, "连接设备应答超时\r\n", {}},
        FaultCase{"Checksum",
                  {"checksum:read-run:1"},
                  Before::Connect,
                  IDC_READ_RUN,
                  "查询运行参数应答超时\r\n",
                  {}},
        FaultCase{"Code", {"code:read-run:1"}, Before::Connect, IDC_READ_RUN, "查询运行参数应答超时\r\n", {}},
        FaultCase{"Address",
                  {"address:write-net:1"},
                  Before::Connect,
                  IDC_WRITE_NET,
                  "下载网络参数应答超时\r\n",
                  {}},
        // The late reply is still handled in full; the timeout message stays.
        FaultCase{"Late",
                  {"late:read-net:1"},
                  Before::Connect,
                  IDC_READ_NET,
                  "查询网络参数应答超时\r\n",
                  {kReadNetOk}},
        FaultCase{"Split", {"split:read-net:1"}, Before::Connect, IDC_READ_NET, "", {kReadNetOk}, 3000},
        FaultCase{"Noise", {"noise:read-run:1"}, Before::Connect, IDC_READ_RUN, "", {kReadRunOk}},
        FaultCase{"Noise68", {"noise68:read-run:1"}, Before::Connect, IDC_READ_RUN, "", {kReadRunOk}, 3000},
        FaultCase{"Duplicate",
                  {"duplicate:write-run:1"},
                  Before::ConnectAndReadRun,
                  IDC_WRITE_RUN,
                  "",
                  {kWriteRunOk, kWriteRunOk}},
        // A reply to another command ends the wait without a word.
        FaultCase{"Other", {"other:read-run:1"}, Before::Connect, IDC_READ_RUN, "", {}},
        FaultCase{"ShortRun", {"short:read-run:1"}, Before::Connect, IDC_READ_RUN, "", {kReadRunFailed}},
        FaultCase{"ShortNet", {"short:read-net:1"}, Before::Connect, IDC_READ_NET, "", {kReadNetFailed}},
        FaultCase{"RefuseRun",
                  {"refuse:write-run:1"},
                  Before::ConnectAndReadRun,
                  IDC_WRITE_RUN,
                  "",
                  {kWriteRunFailed}},
        FaultCase{
            "RefuseNet", {"refuse:write-net:1"}, Before::Connect, IDC_WRITE_NET, "", {kWriteNetFailed}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Noise with start bytes and partial headers before every reply: a false start may hold a reply
// until the line has been quiet for the stall limit, so the reply timeout here is well above it.
// Every reply is still found, under several seeds.
TEST_F(EndToEndTest, Noise68BeforeEveryReplyLosesNoReply) {
    CConfigDlg::SetReplyTimeoutForTesting(3 * (LINK_STALL_MS + kReplyTimeoutMs));
    for (const char* seed : {"1", "2", "3"}) {
        SCOPED_TRACE(std::string("seed ") + seed);
        ASSERT_NO_FATAL_FAILURE(StartSim({"--fault", "noise68", "--seed", seed}));
        Run([&] {
            ASSERT_NO_FATAL_FAILURE(OpenCom1());
            ASSERT_NO_FATAL_FAILURE(ConnectReady());
            for (int round = 0; round < 3; ++round) {
                ASSERT_NO_FATAL_FAILURE(ExpectBox(IDC_READ_RUN, kReadRunOk.text, kReadRunOk.caption));
                ASSERT_NO_FATAL_FAILURE(ExpectBox(IDC_READ_NET, kReadNetOk.text, kReadNetOk.caption));
                ASSERT_NO_FATAL_FAILURE(ExpectBox(IDC_WRITE_RUN, kWriteRunOk.text, kWriteRunOk.caption));
                ASSERT_NO_FATAL_FAILURE(ExpectBox(IDC_WRITE_NET, kWriteNetOk.text, kWriteNetOk.caption));
            }
            EXPECT_EQ(Text(IDC_LOG), "");
        });
    }
    EXPECT_NE(m_sim->Log().find("fault noise68"), std::string::npos);
}

}  // namespace
}  // namespace e2e_test
