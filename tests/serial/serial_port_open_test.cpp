// Opening the port: exclusive access, the purge, the line settings and the reasons for failing.

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "tests/serial/port_fixture.h"

namespace serial_test {
namespace {

int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// Whether the tty behind `fd` turns away further opens (TIOCEXCL set).
int ExclusiveFlag(int fd) {
    int flag = -1;
    return ioctl(fd, TIOCGEXCL, &flag) == 0 ? flag : -1;
}

TEST_F(PortFixture, OpenDiscardsBytesThatArrivedBefore) {
    SendFromTerminal({0x68, 0x01, 0x02, 0x03, 0x16});
    ASSERT_TRUE(port.Open());
    EXPECT_EQ(port.m_bOpen, 1);
    EXPECT_EQ(port.LastOpenFailure(), OpenFailure::None);
    EXPECT_EQ(port.LastOpenDevice(), pty.SlavePath());
    EXPECT_EQ(BytesWaiting(observer), 0);
    uint8_t buffer[8];
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0u);
}

// A tool that names the device itself opens that device, whatever COM n maps to, until it names none.
TEST_F(PortFixture, ANamedDeviceTakesThePlaceOfTheComMapping) {
    unsetenv(kComVariable);
    port.SetParams(0, 8, 0, 0, 4800);
    port.SetDevice(pty.SlavePath());
    ASSERT_TRUE(port.Open());
    EXPECT_EQ(port.LastOpenDevice(), pty.SlavePath());
    port.Close();
    port.SetDevice("");
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(port.LastOpenFailure(), OpenFailure::NoDevice);
}

TEST_F(PortFixture, SecondPortInThisProcessIsBusy) {
    ASSERT_TRUE(port.Open());
    EXPECT_EQ(ExclusiveFlag(observer), 1);

    CSerialPort second;
    second.SetParams(kCom, 8, 0, 0, 4800);
    EXPECT_FALSE(second.Open());
    EXPECT_EQ(second.LastOpenFailure(), OpenFailure::Busy);
    EXPECT_EQ(second.m_bOpen, 0);
    EXPECT_EQ(ExclusiveFlag(observer), 1) << "the failed open cleared the holder's exclusive flag";

    ASSERT_TRUE(port.Close());
    EXPECT_EQ(ExclusiveFlag(observer), 0);
    EXPECT_TRUE(second.Open());
}

// What Open reports in a child process, run as `uid` unless that is 0; nothing if the child failed.
std::optional<OpenFailure> OpenInChild(uid_t uid = 0) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (uid != 0 && setuid(uid) != 0) {
            _exit(100);
        }
        CSerialPort other;
        other.SetParams(kCom, 8, 0, 0, 4800);
        if (!other.Open()) {
            _exit(static_cast<int>(other.LastOpenFailure()));
        }
        other.Close();
        _exit(static_cast<int>(OpenFailure::None));
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 100) {
        return std::nullopt;
    }
    return static_cast<OpenFailure>(WEXITSTATUS(status));
}

TEST_F(PortFixture, AnotherProcessCannotOpenAHeldPort) {
    ASSERT_TRUE(port.Open());
    EXPECT_EQ(OpenInChild(), OpenFailure::Busy);
    ASSERT_TRUE(port.Close());
    EXPECT_EQ(OpenInChild(), OpenFailure::None);
    EXPECT_TRUE(port.Open()) << "the child left the port held";
}

// An ordinary user meets the tty's exclusive flag rather than the lock, so the flag must be set while
// the port is open and cleared when it closes. Needs root to become that user.
TEST_F(PortFixture, OrdinaryUserIsTurnedAwayOnlyWhileThePortIsOpen) {
    if (getuid() != 0) {
        GTEST_SKIP() << "needs root to switch users";
    }
    constexpr uid_t kNobody = 65534;
    EXPECT_EQ(OpenInChild(kNobody), OpenFailure::PermissionDenied);

    ASSERT_EQ(chmod(pty.SlavePath().c_str(), 0666), 0);
    ASSERT_TRUE(port.Open());
    EXPECT_EQ(OpenInChild(kNobody), OpenFailure::Busy);
    ASSERT_TRUE(port.Close());
    EXPECT_EQ(OpenInChild(kNobody), OpenFailure::None);
}

// A fresh tty is cooked; the port makes it a raw binary line at 4800 8N1 (software flow control
// off, since XON/XOFF are data bytes here) and keeps everything else, hardware flow control included.
TEST_F(PortFixture, LineIsRaw4800EightNoneOneWithHardwareFlowControlKept) {
    termios before{};
    ASSERT_EQ(tcgetattr(observer, &before), 0);
    before.c_iflag |= ICRNL | IXON | IXOFF | INPCK | ISTRIP;
    before.c_oflag |= OPOST | ONLCR;
    before.c_lflag |= ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    before.c_cflag |= CRTSCTS | HUPCL | CSTOPB;
    before.c_cc[VMIN] = 1;
    before.c_cc[VTIME] = 5;
    cfsetspeed(&before, B9600);
    ASSERT_EQ(tcsetattr(observer, TCSANOW, &before), 0);

    ASSERT_TRUE(port.Open());
    termios after{};
    ASSERT_EQ(tcgetattr(observer, &after), 0);
    EXPECT_EQ(cfgetispeed(&after), B4800);
    EXPECT_EQ(cfgetospeed(&after), B4800);
    EXPECT_EQ(after.c_cflag & CSIZE, tcflag_t{CS8});
    EXPECT_EQ(after.c_cflag & (PARENB | PARODD | CSTOPB), 0u);
    EXPECT_EQ(after.c_cflag & (CREAD | CLOCAL), tcflag_t{CREAD | CLOCAL});
    EXPECT_EQ(after.c_cflag & (CRTSCTS | HUPCL), tcflag_t{CRTSCTS | HUPCL})
        << "hardware flow control was changed";
    EXPECT_EQ(after.c_iflag & (ICRNL | IXON | IXOFF | INPCK | ISTRIP | INLCR | IGNCR | BRKINT), 0u);
    EXPECT_EQ(after.c_oflag & OPOST, 0u);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ECHOE | ISIG | IEXTEN), 0u);
    EXPECT_EQ(after.c_cc[VMIN], 0);
    EXPECT_EQ(after.c_cc[VTIME], 0);
    EXPECT_EQ(after.c_cc[VINTR], before.c_cc[VINTR]);
}

TEST_F(PortFixture, NewParamsActOnlyAtTheNextOpen) {
    ASSERT_TRUE(port.Open());
    port.SetParams(kCom, 8, 0, 0, 9600);
    termios tio{};
    ASSERT_EQ(tcgetattr(observer, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B4800);
    const uint8_t frame[] = {0x68, 0x16};
    EXPECT_TRUE(port.Write(frame, sizeof frame));
    EXPECT_EQ(pty.ReadExactly(2, std::chrono::seconds(5)), std::vector<uint8_t>(frame, frame + 2));

    ASSERT_TRUE(port.Close());
    ASSERT_TRUE(port.Open());
    ASSERT_EQ(tcgetattr(observer, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B9600);
}

struct SettingsCase {
    const char* name;
    uint8_t byteSize;
    uint8_t parity;
    uint8_t stopBits;
    uint32_t baudRate;
};

void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.name;
}

class RejectedSettingsTest : public PortFixture, public ::testing::WithParamInterface<SettingsCase> {};

// Values the platform cannot do, or that the pty driver does not take (it is always eight bits, no
// parity): Open fails and lets go of the port entirely.
TEST_P(RejectedSettingsTest, OpenFailsAndReleasesThePort) {
    const SettingsCase& c = GetParam();
    const int descriptors = OpenDescriptors();
    port.SetParams(kCom, c.byteSize, c.parity, c.stopBits, c.baudRate);
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(port.LastOpenFailure(), OpenFailure::LineSettings);
    EXPECT_EQ(port.m_bOpen, 0);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(ExclusiveFlag(observer), 0);

    CSerialPort next;
    next.SetParams(kCom, 8, 0, 0, 4800);
    EXPECT_TRUE(next.Open()) << "the failed open still holds the port";
}

INSTANTIATE_TEST_SUITE_P(Values, RejectedSettingsTest,
                         ::testing::Values(SettingsCase{"NineDataBits", 9, 0, 0, 4800},
                                           SettingsCase{"FourDataBits", 4, 0, 0, 4800},
                                           SettingsCase{"NoDataBits", 0, 0, 0, 4800},
                                           SettingsCase{"SevenBitsOnPty", 7, 0, 0, 4800},
                                           SettingsCase{"EvenParityOnPty", 8, 2, 0, 4800},
                                           SettingsCase{"ParityCodeFive", 8, 5, 0, 4800},
                                           SettingsCase{"OneAndAHalfStopBits", 8, 0, 1, 4800},
                                           SettingsCase{"StopBitsCodeThree", 8, 0, 3, 4800},
                                           SettingsCase{"UnknownBaudRate", 8, 0, 0, 4801},
                                           SettingsCase{"ZeroBaudRate", 8, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    uint8_t port;
    const char* device;  // what QUORVANE_COM<port> names; null leaves it unset
    OpenFailure expected;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class OpenFailureTest : public ::testing::TestWithParam<FailureCase> {
protected:
    void SetUp() override {
        regularFile = std::filesystem::temp_directory_path() / ("qv_serial_" + std::to_string(getpid()));
        std::FILE* f = std::fopen(regularFile.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("not a tty", f);
        std::fclose(f);
        fifo = regularFile.string() + ".fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    }
    void TearDown() override {
        std::filesystem::remove(regularFile);
        std::filesystem::remove(fifo);
        unsetenv("QUORVANE_COM5");
    }
    std::filesystem::path regularFile;
    std::filesystem::path fifo;
};

TEST_P(OpenFailureTest, ReportsWhyAndHoldsNothing) {
    const FailureCase& c = GetParam();
    std::string device;
    if (c.device != nullptr) {
        const std::string given = c.device;
        device = given == "<file>" ? regularFile.string() : given == "<fifo>" ? fifo.string() : given;
        setenv("QUORVANE_COM5", device.c_str(), 1);
    }
    const int descriptors = OpenDescriptors();
    CSerialPort port;
    port.SetParams(c.port, 8, 0, 0, 4800);
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(port.m_bOpen, 0);
    EXPECT_EQ(port.LastOpenFailure(), c.expected);
    EXPECT_EQ(port.LastOpenDevice(), device);
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, OpenFailureTest,
    ::testing::Values(FailureCase{"NoPortChosen", 0, nullptr, OpenFailure::NoDevice},
                      FailureCase{"PortElevenIsNotOnTheList", 11, nullptr, OpenFailure::NoDevice},
                      FailureCase{"MissingDevice", 5, "/dev/qv-no-such-port", OpenFailure::NoDevice},
                      FailureCase{"MissingDirectory", 5, "/qv-no-such-dir/ttyUSB0", OpenFailure::NoDevice},
                      // What is not a terminal is no port: nothing of it is touched.
                      FailureCase{"RegularFile", 5, "<file>", OpenFailure::NoDevice},
                      FailureCase{"Fifo", 5, "<fifo>", OpenFailure::NoDevice},
                      FailureCase{"Directory", 5, "/tmp", OpenFailure::NoDevice},
                      FailureCase{"CharacterDeviceNotATerminal", 5, "/dev/null", OpenFailure::NoDevice}),
    [](const auto& info) { return std::string(info.param.name); });

int g_notices = 0;

// What a worker waits on follows the port: the descriptor while it is open, none once closed, and
// every Open and Close, failed or not, is heard, so a waiting worker looks again.
TEST_F(PortFixture, WaitTargetAndListenerFollowOpenAndClose) {
    g_notices = 0;
    port.SetOpenCloseListener([] { ++g_notices; });
    EXPECT_EQ(port.WaitTargetNow().descriptor, -1);
    const uint64_t opens = port.WaitTargetNow().opens;

    ASSERT_TRUE(port.Open());
    CSerialPort::WaitTarget open = port.WaitTargetNow();
    EXPECT_GE(open.descriptor, 0);
    EXPECT_EQ(open.opens, opens + 1);
    EXPECT_EQ(g_notices, 1);

    port.Close();
    EXPECT_EQ(port.WaitTargetNow().descriptor, -1);
    EXPECT_EQ(g_notices, 2);

    ASSERT_TRUE(port.Open());
    EXPECT_EQ(port.WaitTargetNow().opens, opens + 2);
    port.SetParams(kCom, 8, 0, 0, 12345);  // a speed the line does not have
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(port.WaitTargetNow().descriptor, -1);
    EXPECT_EQ(port.WaitTargetNow().opens, opens + 2);
    EXPECT_EQ(g_notices, 4);
    port.SetOpenCloseListener(nullptr);
}

}  // namespace
}  // namespace serial_test
