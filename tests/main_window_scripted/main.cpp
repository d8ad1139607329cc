// The main window's tests run on the real window (offscreen), so the test thread is the window
// thread and needs the application object before any dialog runs.

#include <gtest/gtest.h>

#include "ui/win/application.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (as the build does to register them) needs no display.
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    win::Application app(argc, argv, win::AppInfo{"main_window_tests", "1.0.0.1", "", "", ""});
    return RUN_ALL_TESTS();
}
