// The Windows console's tests run the real windows of the Win32 backend (under Wine on a virtual
// display in CI), so the test thread is the window thread and needs the application object.

#include <gtest/gtest.h>

#include "ui/win/application.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    win::Application app(argc, argv, win::AppInfo{"win32_tests", "1.0.0.1", "", "", ""});
    return RUN_ALL_TESTS();
}
