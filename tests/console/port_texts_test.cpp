// The texts that tell the technician why the port did not open and which device a COM entry is.

#include <gtest/gtest.h>

#include <vector>

#include "console/port_texts.h"

namespace {

// Each case gives the facts handed to OpenFailureDetails and the fragments the resulting text must
// contain. Only containment is checked, so the wording around those fragments can change. The
// facts are given positionally: COM number, failure kind, mapped device path, whether that path
// exists, its owning group, and the user name.
struct DetailsCase {
    const char* name;
    OpenFailureFacts facts;
    std::vector<std::string> mustSay;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const DetailsCase& c, std::ostream* out) {
    *out << c.name;
}

class OpenFailureDetailsTest : public ::testing::TestWithParam<DetailsCase> {};

TEST_P(OpenFailureDetailsTest, SaysWhyAndWhatToDo) {
    std::string text = OpenFailureDetails(GetParam().facts);
    for (const std::string& part : GetParam().mustSay) {
        // Each fragment is searched for on its own, and a miss prints the whole text so the
        // failure shows what was produced.
        EXPECT_NE(text.find(part), std::string::npos) << "missing \"" << part << "\" in:\n" << text;
    }
}

// COM number 0 stands for no selection, and an empty path for a number with no device behind it.
// The final lambda names each instance after its case, e.g.
// Failures/OpenFailureDetailsTest.SaysWhyAndWhatToDo/Unmapped.
INSTANTIATE_TEST_SUITE_P(
    Failures, OpenFailureDetailsTest,
    ::testing::Values(
        DetailsCase{
            "NoSelection", {0, OpenFailure::NoDevice, "", false, "", "tech"}, {"没有选择串口", "串口号"}},
        DetailsCase{"Unmapped",
                    {4, OpenFailure::NoDevice, "", false, "", "tech"},
                    {"本机没有与 COM4 对应的串口设备", "QUORVANE_COM4=/dev/ttyUSB0"}},
        DetailsCase{"MappedButMissing",
                    {2, OpenFailure::NoDevice, "/dev/ttyUSB7", false, "", "tech"},
                    {"COM2 对应的设备 /dev/ttyUSB7 不存在", "QUORVANE_COM2="}},
        DetailsCase{"NodeWithoutHardware",
                    {2, OpenFailure::NoDevice, "/dev/ttyS3", true, "", "tech"},
                    {"/dev/ttyS3 后面没有可用的串口硬件", "QUORVANE_COM2="}},
        DetailsCase{"PermissionWithGroup",
                    {1, OpenFailure::PermissionDenied, "/dev/ttyUSB0", true, "dialout", "tech"},
                    {"/dev/ttyUSB0", "用户组 dialout", "sudo usermod -aG dialout tech", "注销并重新登录"}},
        DetailsCase{"PermissionGroupUnknown",
                    {1, OpenFailure::PermissionDenied, "/dev/ttyUSB0", true, "", "tech"},
                    {"ls -l /dev/ttyUSB0", "sudo usermod -aG <用户组> tech"}},
        DetailsCase{"Busy",
                    {3, OpenFailure::Busy, "/dev/pts/9", true, "tty", "tech"},
                    {"COM3（/dev/pts/9）正被其他程序占用", "fuser -v /dev/pts/9"}},
        DetailsCase{"LineSettings",
                    {5, OpenFailure::LineSettings, "/tmp/file", true, "", "tech"},
                    {"/tmp/file", "不接受串口设置", "4800"}},
        DetailsCase{
            "Other", {6, OpenFailure::Other, "/dev/ttyS1", true, "", "tech"}, {"COM6（/dev/ttyS1）"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty device path switches the tooltip from naming the device to saying there is none and
// showing the QUORVANE_COM10 name. The two-digit number 10 is checked to stay whole in both
// places.
TEST(ComToolTipTest, NamesTheDeviceOrSaysThereIsNone) {
    EXPECT_EQ(ComToolTip(3, "/dev/ttyUSB0"), "COM3 对应 /dev/ttyUSB0");
    std::string none = ComToolTip(10, "");
    EXPECT_NE(none.find("COM10 没有对应的串口设备"), std::string::npos) << none;
    EXPECT_NE(none.find("QUORVANE_COM10"), std::string::npos) << none;
}

// Runs against the real filesystem: /dev/null exists and has an owning group, and a user name is
// filled in. A path that does not exist yields deviceExists false and an empty group.
TEST(GatherOpenFailureFactsTest, FindsTheGroupOwningAnExistingDevice) {
    OpenFailureFacts facts = GatherOpenFailureFacts(1, OpenFailure::PermissionDenied, "/dev/null");
    EXPECT_TRUE(facts.deviceExists);
    EXPECT_FALSE(facts.group.empty());
    EXPECT_FALSE(facts.user.empty());

    OpenFailureFacts missing = GatherOpenFailureFacts(1, OpenFailure::NoDevice, "/dev/quorvane-none");
    EXPECT_FALSE(missing.deviceExists);
    EXPECT_TRUE(missing.group.empty());
}

}  // namespace
