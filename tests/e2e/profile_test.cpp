// Profiles, verification and the frame trace against quorvane-sim.

#include <signal.h>

#include <QAbstractButton>
#include <QPixmap>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "params/net_params.h"
#include "params/run_params.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/window_driver.h"
#include "ui/win/qt/dialog_impl.h"

namespace e2e_test {
namespace {

// Stored in the simulator's network set, so the tests can check that it reaches the form, that a
// profile may keep it, and that the trace masks it.
constexpr const char* kPassword = "s3cret!x";

// The running set the simulator serves. Every field not set here stays zero from the
// value-initialisation. tempUpper is in tenths of a degree: 255 shows in the form as "25.5" and
// 300 as "30.0".
RunParamsRecord StoredRun(int16_t tempUpper) {
    RunParamsRecord r{};
    r.loginInterval = 60;
    r.heartbeatInterval = 30;
    r.uploadInterval = 300;
    r.terminalAddress = 0x12345678;
    r.recordInterval = 10;
    r.recordMode = 2;
    r.uploadStored = 1;
    r.tempUpper = tempUpper;
    r.tempLower = -100;
    r.tempHysteresis = 10;
    r.humUpper = 900;
    r.humLower = 100;
    r.humHysteresis = 20;
    r.tempUpperAlarm = 1;
    return r;
}

// snprintf truncates each text to its field and ends it with a zero, and n{} zeroes the rest of
// every field.
NetParamsRecord StoredNet() {
    NetParamsRecord n{};
    std::snprintf(n.targetHost, sizeof n.targetHost, "iot.example.cn");
    std::snprintf(n.targetPort, sizeof n.targetPort, "8080");
    std::snprintf(n.routerSsid, sizeof n.routerSsid, "lab");
    std::snprintf(n.routerPassword, sizeof n.routerPassword, "%s", kPassword);
    n.ipMode = 1;
    return n;
}

// N is the payload size and must be given, since it cannot be deduced. The zeroed buffer makes any
// byte toPayload leaves alone come out as "00". Each byte becomes two upper-case digits with no
// separator, so 0x0A gives "0A".
template <size_t N, class Record>
std::string Hex(const Record& record, void (*toPayload)(const Record&, uint8_t*)) {
    uint8_t payload[N] = {};
    toPayload(record, payload);
    std::ostringstream out;
    for (uint8_t byte : payload) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        out << digits;
    }
    return out.str();
}

// Each test gets a directory named after the process id, so test processes running side by side do
// not share a stored file. The constructor writes the stored sets before any test starts the
// simulator, and the destructor deletes the directory and every profile in it.
class ProfileTest : public EndToEndTest {
protected:
    ProfileTest() {
        m_dir = std::filesystem::temp_directory_path() / ("qv_e2e_profiles_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        // The simulator reads this file when it starts, so the file has to exist before
        // StartStoredSim.
        WriteStored(255);
    }
    ~ProfileTest() override { std::filesystem::remove_all(m_dir); }

    std::string Path(const char* name) const { return (m_dir / name).string(); }
    // The simulator's stored sets, re-read on SIGUSR1.
    void WriteStored(int16_t tempUpper) {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before a SIGUSR1 asks the simulator to read it again.
        std::ofstream(Path("stored.txt"))
            << "run " << Hex<RUN_PAYLOAD_SIZE>(StoredRun(tempUpper), RunRecordToPayload) << "\n"
            << "net " << Hex<NET_PAYLOAD_SIZE>(StoredNet(), NetRecordToPayload) << "\n";
    }
    // Extra options follow the payload file, for example a fault to inject.
    void StartStoredSim(std::vector<std::string> more = {}) {
        std::vector<std::string> options = {"--payload-file", Path("stored.txt")};
        options.insert(options.end(), more.begin(), more.end());
        StartSim(options);
    }
    bool Choose(int id) { return m_driver.ChooseMenuItem(id); }
    // Clicks a read button and waits for its success box.
    void Read(int button, const char* text) {
        // The count is taken before the click, so the wait is for exactly the box this click
        // raises.
        size_t boxes = Boxes().size();
        Click(button);
        ASSERT_TRUE(m_driver.AwaitBoxCount(boxes + 1));
        ASSERT_EQ(Boxes().back().text, text);
    }
    void ReadBoth() {
        ASSERT_NO_FATAL_FAILURE(Read(IDC_READ_NET, "召唤网络参数成功"));
        ASSERT_NO_FATAL_FAILURE(Read(IDC_READ_RUN, "召唤运行参数成功"));
    }
    // Chooses a device item and waits for the box that ends the run (or the result dialog).
    void VerifyExpectingBox(int item, const std::string& text) {
        size_t boxes = Boxes().size();
        ASSERT_TRUE(Choose(item));
        ASSERT_TRUE(m_driver.AwaitBoxCount(boxes + 1, 10s));
        EXPECT_EQ(Boxes().back().text, text);
    }

    std::filesystem::path m_dir;
};

// The first Run saves a profile from a console that has read both sets. The second Run starts with
// an empty form, loads that profile and compares it with the terminal.
TEST_F(ProfileTest, ASavedProfileVerifiesOnAFreshConsoleAndAChangedValueIsReported) {
    ASSERT_NO_FATAL_FAILURE(StartStoredSim());
    const std::string profile = Path("terminal.toml");
    Run([&] {
        OpenCom1();
        ConnectReady();
        ReadBoth();
        EXPECT_EQ(Text(IDC_ROUTER_PASSWORD), kPassword);
        // Answers are used in the order the save asks its questions: keep the password, leave out
        // the address.
        m_driver.QueueAnswer(win::Answer::Yes);  // the router password
        m_driver.QueueAnswer(win::Answer::No);   // the terminal address
        m_driver.QueueFile(profile);
        ASSERT_TRUE(Choose(ID_FILE_SAVE_PROFILE));
    });
    ASSERT_TRUE(std::filesystem::exists(profile));
    // Masking with perms::all ignores the special bits, so only mode 0600 passes.
    EXPECT_EQ(std::filesystem::status(profile).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A fresh console: a new window with an empty form and a new session on the port.
    Run([&] {
        EXPECT_EQ(Text(IDC_ROUTER_PASSWORD), "");
        OpenCom1();
        ConnectReady();
        ReadBoth();
        // Both values are spoiled first, so they can only come back from the profile.
        m_dlg.SetText(IDC_ROUTER_PASSWORD, "");
        m_dlg.SetText(IDC_TEMP_UPPER, "0");
        m_driver.QueueFile(profile);
        ASSERT_TRUE(Choose(ID_FILE_OPEN_PROFILE));
        EXPECT_EQ(Text(IDC_ROUTER_PASSWORD), kPassword);
        EXPECT_EQ(Text(IDC_TEMP_UPPER), "25.5");
        VerifyExpectingBox(ID_DEVICE_WRITE_VERIFY, "设备参数与表单一致");

        // The terminal's stored upper temperature limit changes behind the console's back.
        WriteStored(300);
        // The simulator re-reads stored.txt on SIGUSR1, and the wait for "reloaded" makes sure
        // verification sees the new value.
        ASSERT_EQ(kill(m_sim->Pid(), SIGUSR1), 0);
        ASSERT_TRUE(PumpUntil([&] { return m_sim->Log().find("reloaded") != std::string::npos; }));
        m_driver.PumpFor(300ms);
        ASSERT_TRUE(Choose(ID_DEVICE_VERIFY));
        ASSERT_TRUE(PumpUntil([&] { return m_dlg.m_verifyDlg.IsOpen(); }, 10s));
        // One row only: the upper temperature limit is the one value that differs. Its columns are
        // the name, the form's value and the device's value (300 tenths, shown as "30.0").
        ASSERT_EQ(m_dlg.m_verifyDlg.ListRowCount(IDC_VERIFY_LIST), 1);
        EXPECT_EQ(m_dlg.m_verifyDlg.ListRow(IDC_VERIFY_LIST, 0),
                  (std::vector<std::string>{"温度上限", "25.5", "30.0"}));
        // The form keeps what the technician had.
        EXPECT_EQ(Text(IDC_TEMP_UPPER), "25.5");
        // docs/console.md's picture of this dialog: QUORVANE_VERIFY_SHOT=docs/verify-result.png.
        if (const char* shot = std::getenv("QUORVANE_VERIFY_SHOT")) {
            // Only when the variable is set does the test save a picture of the result dialog to
            // that path.
            EXPECT_TRUE(m_dlg.m_verifyDlg.impl()->window->grab().save(QString::fromLocal8Bit(shot)));
        }
    });
}

TEST_F(ProfileTest, APartialProfileOverAnUnreadSetAndABadProfileAreRefusedAndSendNothing) {
    ASSERT_NO_FATAL_FAILURE(StartStoredSim());
    const std::string partial = Path("partial.toml");
    const std::string bad = Path("bad.toml");
    std::ofstream(partial) << "format = 1\n[running]\nlogin_interval = 61\n";
    std::ofstream(bad) << "format = 1\n[running]\nlogin_interval = 70000\n";
    Run([&] {
        OpenCom1();
        ConnectReady();
        // The trace opens after the connect exchange, so any "tx" row it shows later was sent by a
        // profile load.
        ASSERT_TRUE(Choose(ID_TOOLS_TRACE));
        ASSERT_TRUE(m_dlg.m_traceDlg.IsOpen());
        const size_t boxes = Boxes().size();
        m_driver.QueueFile(partial);
        ASSERT_TRUE(Choose(ID_FILE_OPEN_PROFILE));
        ASSERT_EQ(Boxes().size(), boxes + 1);
        EXPECT_NE(Boxes().back().text.find("请先\"读取运行参数\""), std::string::npos) << Boxes().back().text;
        m_driver.QueueFile(bad);
        ASSERT_TRUE(Choose(ID_FILE_OPEN_PROFILE));
        ASSERT_EQ(Boxes().size(), boxes + 2);
        EXPECT_NE(Boxes().back().text.find("bad.toml:3:"), std::string::npos) << Boxes().back().text;
        // The form stays untouched by both refused loads.
        EXPECT_EQ(Text(IDC_LOGIN_INTERVAL), "");
        // Nothing went out after the connect exchange.
        m_driver.PumpFor(300ms);
        // Drain moves pending trace entries into the list. Column 1 is the direction, and each
        // "tx" row adds one to the count.
        m_dlg.m_traceDlg.Drain();
        int sent = 0;
        for (int row = 0; row < m_dlg.m_traceDlg.ListRowCount(IDC_TRACE_LIST); ++row) {
            sent += m_dlg.m_traceDlg.ListRow(IDC_TRACE_LIST, row)[1] == "tx";
        }
        EXPECT_EQ(sent, 0);
    });
}

// The trace opens before the connect, so the connect exchange is in it too. The list is polled
// until it holds at least the five rows checked below.
TEST_F(ProfileTest, TheTraceShowsAGoodExchangeAndANoiseBurstWithThePasswordMasked) {
    ASSERT_NO_FATAL_FAILURE(StartStoredSim({"--fault", "noise:read-net:1"}));
    Run([&] {
        OpenCom1();
        ASSERT_TRUE(Choose(ID_TOOLS_TRACE));
        ConnectReady();
        ASSERT_NO_FATAL_FAILURE(Read(IDC_READ_NET, "召唤网络参数成功"));
        CTraceDlg& trace = m_dlg.m_traceDlg;
        std::vector<std::vector<std::string>> rows;
        ASSERT_TRUE(PumpUntil([&] {
            trace.Drain();
            rows.clear();
            for (int row = 0; row < trace.ListRowCount(IDC_TRACE_LIST); ++row) {
                rows.push_back(trace.ListRow(IDC_TRACE_LIST, row));
            }
            return rows.size() >= 5;
        }));
        // Column 1 is the direction, column 3 the command, column 4 the verdict and column 5 the
        // bytes. A noise burst has "-" as its command.
        auto has = [&](const char* direction, const char* command, const char* verdict) {
            return std::any_of(rows.begin(), rows.end(), [&](const std::vector<std::string>& r) {
                return r[1] == direction && r[3] == command && r[4] == verdict;
            });
        };
        EXPECT_TRUE(has("tx", "connect", "good"));
        EXPECT_TRUE(has("rx", "connect", "good"));
        EXPECT_TRUE(has("tx", "read-net", "good"));
        EXPECT_TRUE(has("rx", "-", "noise"));
        EXPECT_TRUE(has("rx", "read-net", "good"));
        // "s3cret!x" in hexadecimal never shows; its place holds **.
        for (const auto& row : rows) {
            EXPECT_EQ(row[5].find("73 33 63 72 65 74"), std::string::npos) << row[5];
            // Only the read-net reply carries the password, so only its bytes have to show the
            // mask.
            if (row[3] == "read-net" && row[0 + 1] == "rx") {
                EXPECT_NE(row[5].find("** ** **"), std::string::npos) << row[5];
            }
        }
        // Saving writes every line in the shared format, with the filter's extension added.
        m_driver.QueueFile(Path("trace"));
        // The save button is clicked through its widget, and the queued path without an extension
        // comes out as trace.txt.
        auto* save = dynamic_cast<QAbstractButton*>(trace.impl()->window->Find(IDC_TRACE_SAVE)->widget);
        ASSERT_NE(save, nullptr);
        save->click();
        std::ifstream saved(Path("trace.txt"));
        std::string first;
        ASSERT_TRUE(std::getline(saved, first));
        // The saved line is the six columns joined by single spaces, and a copied line has the
        // same text ending in "\r\n".
        EXPECT_EQ(first, rows[0][0] + " " + rows[0][1] + " " + rows[0][2] + " " + rows[0][3] + " " +
                             rows[0][4] + " " + rows[0][5]);
        // Copy gives the shared line format back.
        trace.SetListSelection(IDC_TRACE_LIST, {0});
        const std::string copied = trace.CopyListSelection(IDC_TRACE_LIST);
        EXPECT_EQ(copied, rows[0][0] + " " + rows[0][1] + " " + rows[0][2] + " " + rows[0][3] + " " +
                              rows[0][4] + " " + rows[0][5] + "\r\n");
    });
    // Once Run returns, the trace dialog has closed with the window.
    EXPECT_FALSE(m_dlg.m_traceDlg.IsOpen());
}

}  // namespace
}  // namespace e2e_test
