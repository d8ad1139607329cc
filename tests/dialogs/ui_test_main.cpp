// The dialogs run on a real QApplication (offscreen through the test's environment), with the
// program's icon as start-up sets it.

#include <gtest/gtest.h>

#include <QApplication>

#include "tests/dialogs/dialog_harness.h"
#include "ui/win/application.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (as the build does to register them) needs no display.
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    QApplication app(argc, argv);
    win::SetApplicationIcon(":/icons");
    ui_test::FailOnMessageBox();
    return RUN_ALL_TESTS();
}
