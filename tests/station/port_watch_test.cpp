// The watcher on a real folder: entries created and moved in, a terminal unplugged and plugged in
// again between two looks, and the folder removed and made again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "station/port_watch.h"
#include "tests/cli/cli_process.h"

namespace {

namespace fs = std::filesystem;
using cli::PortEvent;

std::vector<std::string> Described(const std::vector<PortEvent>& events) {
    std::vector<std::string> out;
    for (const PortEvent& e : events) {
        out.push_back((e.kind == PortEvent::Kind::Appeared ? "+" : "-") + e.name);
    }
    return out;
}

TEST(PortWatch, SeesEachAppearanceAndDepartureInOrder) {
    const std::string dir = clitest::TempDir();
    const std::string folder = dir + "/serial/by-id";
    fs::create_directories(dir + "/serial");
    cli::PortWatch watch(folder, false);
    const auto look = std::chrono::milliseconds(100);
    EXPECT_TRUE(watch.Next(look).empty());

    fs::create_directories(folder);
    fs::create_symlink("/dev/null", folder + "/usb-A_B_SN1-if00-port0");
    fs::create_symlink("/dev/null", folder + "/.tmp");
    fs::rename(folder + "/.tmp", folder + "/usb-A_B_SN2-if00-port0");
    std::vector<std::string> seen = Described(watch.Next(look));
    EXPECT_EQ(seen, (std::vector<std::string>{"+usb-A_B_SN1-if00-port0", "+usb-A_B_SN2-if00-port0"}));

    // Unplugged and plugged in again before the station looked: it went, and it came back.
    fs::remove(folder + "/usb-A_B_SN1-if00-port0");
    fs::create_symlink("/dev/null", folder + "/usb-A_B_SN1-if00-port0");
    EXPECT_EQ(Described(watch.Next(look)),
              (std::vector<std::string>{"-usb-A_B_SN1-if00-port0", "+usb-A_B_SN1-if00-port0"}));

    // The last one goes and the folder with it; a new one comes in a new folder.
    fs::remove_all(folder);
    seen = Described(watch.Next(look));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"-usb-A_B_SN1-if00-port0", "-usb-A_B_SN2-if00-port0"}));
    fs::create_directories(folder);
    fs::create_symlink("/dev/null", folder + "/usb-A_B_SN3-if00-port0");
    EXPECT_EQ(Described(watch.Next(look)), (std::vector<std::string>{"+usb-A_B_SN3-if00-port0"}));
    EXPECT_EQ(watch.Next(look).size(), 0u);
    fs::remove_all(dir);
}

TEST(PortWatch, LeavesPortsPresentAtStartAloneUnlessAsked) {
    const std::string dir = clitest::TempDir();
    fs::create_symlink("/dev/null", dir + "/usb-A_B_SN1-if00-port0");
    cli::PortWatch quiet(dir, false);
    EXPECT_TRUE(quiet.Next(std::chrono::milliseconds(50)).empty());
    cli::PortWatch eager(dir, true);
    EXPECT_EQ(Described(eager.Next(std::chrono::milliseconds(50))),
              (std::vector<std::string>{"+usb-A_B_SN1-if00-port0"}));
    fs::remove_all(dir);
}

}  // namespace
