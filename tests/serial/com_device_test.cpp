// Which device stands behind COM n.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "serial/com_device.h"
#include "serial/serial_port.h"

namespace {

namespace fs = std::filesystem;

// Both a one-digit and a two-digit COM number are read from their own variable.
TEST(ComDevicePath, EnvironmentNamesTheDevice) {
    setenv("QUORVANE_COM2", "/dev/qv-test-line", 1);
    setenv("QUORVANE_COM10", "/dev/qv-test-ten", 1);
    EXPECT_EQ(ComDevicePath(2), "/dev/qv-test-line");
    EXPECT_EQ(ComDevicePath(10), "/dev/qv-test-ten");
    // Environment variables are process-wide, so they are removed for the tests that follow.
    unsetenv("QUORVANE_COM2");
    unsetenv("QUORVANE_COM10");
}

TEST(ComDevicePath, OnlyComOneToTenExist) {
    setenv("QUORVANE_COM0", "/dev/qv-test-zero", 1);
    setenv("QUORVANE_COM11", "/dev/qv-test-eleven", 1);
    // Numbers outside 1 to 10 give an empty path even when a variable for them is set.
    EXPECT_EQ(ComDevicePath(0), "");
    EXPECT_EQ(ComDevicePath(11), "");
    EXPECT_EQ(ComDevicePath(256), "");
    unsetenv("QUORVANE_COM0");
    unsetenv("QUORVANE_COM11");
}

TEST(ComDevicePath, EmptyVariableFallsBackToTheScan) {
    // The scan of the real /dev and /sys/class/tty is taken before the variable is set. An empty
    // variable counts as unset, so COM1 is the first device found, or empty when none is.
    const std::vector<std::string> present = serial_detail::ListSerialDevices("/dev", "/sys/class/tty");
    setenv("QUORVANE_COM1", "", 1);
    EXPECT_EQ(ComDevicePath(1), present.empty() ? std::string() : present[0]);
    unsetenv("QUORVANE_COM1");
}

// A made-up /dev and /sys/class/tty.
class FakeTree : public ::testing::Test {
protected:
    void SetUp() override {
        // One directory per process id, emptied first, so leftovers of an aborted run cannot
        // change the listing.
        root = fs::temp_directory_path() / ("qv_devtree_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(Dev() / "serial" / "by-id");
        fs::create_directories(Sys());
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path Dev() const { return root / "dev"; }
    fs::path Sys() const { return root / "sys"; }
    void Node(const std::string& name) const { std::ofstream(Dev() / name).put('\0'); }
    void ById(const std::string& name, const std::string& target) const {
        // The relative target climbs from dev/serial/by-id back to dev. A target that does not
        // exist, as for ttyUSB7, leaves a dangling link.
        fs::create_symlink(fs::path("../..") / target, Dev() / "serial" / "by-id" / name);
    }
    // An on-board port as sysfs shows it: bound to a device or not, with its UART type (0 unknown).
    void Uart(const std::string& name, bool bound, int type) const {
        fs::create_directories(Sys() / name);
        if (bound) {
            // A device subdirectory is what marks the port as bound; the type file holds the
            // number and a newline.
            fs::create_directories(Sys() / name / "device");
        }
        std::ofstream(Sys() / name / "type") << type << '\n';
    }
    std::vector<std::string> List() const {
        return serial_detail::ListSerialDevices(Dev().string(), Sys().string());
    }
    std::string At(const std::string& name) const { return (Dev() / name).string(); }

    fs::path root;
};

TEST_F(FakeTree, AdaptersByPersistentNameThenByNumberThenRealUarts) {
    for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyUSB10", "ttyUSBx", "ttyACM0", "ttyACM1",
                             "ttyS0", "ttyS1", "ttyS2", "ttyS3", "ttyS10", "tty1", "console"}) {
        Node(name);
    }
    ById("usb-Beta_Serial-if00-port0", "ttyUSB1");
    ById("usb-Alpha_Modem-if00", "ttyACM0");
    ById("usb-Gone_Adapter-if00-port0", "ttyUSB7");
    Uart("ttyS0", true, 4);
    Uart("ttyS1", true, 0);
    Uart("ttyS2", false, 4);
    Uart("ttyS3", true, 4);
    Uart("ttyS10", true, 4);

    // Expected order: first the by-id links sorted by name, leaving out the one that points at the
    // missing ttyUSB7. Then come the adapters not already named by a link, by number, so ttyUSB10
    // follows ttyUSB2, with ttyUSBx, tty1 and console dropped. Last come the ttyS ports that are
    // bound and have a nonzero type, which excludes ttyS1 (type 0) and ttyS2 (unbound).
    const std::vector<std::string> expected = {
        At("serial/by-id/usb-Alpha_Modem-if00"),
        At("serial/by-id/usb-Beta_Serial-if00-port0"),
        At("ttyUSB0"),
        At("ttyUSB2"),
        At("ttyUSB10"),
        At("ttyACM1"),
        At("ttyS0"),
        At("ttyS3"),
        At("ttyS10"),
    };
    EXPECT_EQ(List(), expected);
}

TEST_F(FakeTree, NoAdaptersAndNoRealUartsGiveNothing) {
    Node("ttyS0");
    Node("ttyS1");
    // ttyS0 is bound but of unknown type and ttyS1 has no sysfs entry, so neither counts. The
    // second call shows that a missing by-id directory is no error.
    Uart("ttyS0", true, 0);
    EXPECT_TRUE(List().empty());
    fs::remove_all(Dev() / "serial");
    EXPECT_TRUE(List().empty());
}

TEST(ListSerialDevices, MissingDirectoriesGiveNothing) {
    EXPECT_TRUE(serial_detail::ListSerialDevices("/qv-no-such-dev", "/qv-no-such-sys").empty());
}

}  // namespace
