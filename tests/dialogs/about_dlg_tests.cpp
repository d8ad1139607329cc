// The about box closes by the framework's keys and its button, and nothing else happens; the
// string table answers by number.

#include <gtest/gtest.h>

#include <ostream>

#include "tests/dialogs/dialog_harness.h"
#include "ui/about_dlg.h"
#include "ui/strings.h"
#include "window/resource.h"

namespace {

// One way of closing the box: the key to press, or 0 to click "确定", and the result DoModal must
// return.
struct Closing {
    const char* how;
    int key;  // 0: click "确定"
    int result;
};

void PrintTo(const Closing& c, std::ostream* os) {
    *os << c.how;
}

class AboutDlgClosing : public ::testing::TestWithParam<Closing> {};

// RunModal ends the box with IDCANCEL if the step did not, so the Enter cases pass only when the
// key itself ends the box with IDOK.
TEST_P(AboutDlgClosing, EndsTheBox) {
    const Closing& c = GetParam();
    CAboutDlg dlg;
    int result = ui_test::RunModal(dlg, [&] {
        if (c.key) {
            ui_test::PressKey(dlg, c.key);
        } else {
            ui_test::Click(dlg, win::IDOK);
        }
    });
    EXPECT_EQ(result, c.result);
}

// Only Esc gives IDCANCEL; both the main Return key and the keypad Enter act as the default
// button.
INSTANTIATE_TEST_SUITE_P(Keys, AboutDlgClosing,
                         ::testing::Values(Closing{"Esc", Qt::Key_Escape, win::IDCANCEL},
                                           Closing{"Enter", Qt::Key_Return, win::IDOK},
                                           Closing{"KeypadEnter", Qt::Key_Enter, win::IDOK},
                                           Closing{"Button", 0, win::IDOK}),
                         [](const auto& info) { return std::string(info.param.how); });

TEST(StringTable, AnswersByNumber) {
    EXPECT_EQ(LoadResString(IDS_ABOUTBOX), "关于 Quorvane(&A)...");
    EXPECT_EQ(LoadResString(IDP_SOCKETS_INIT_FAILED), "Windows 通信端口初始化失败。");
    // A number with no text comes back as an empty string rather than as an error.
    EXPECT_EQ(LoadResString(102), "");
}

}  // namespace
