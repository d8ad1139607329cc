/*
 * Checks that reset fills every alarm channel with 999 upper and 0 lower limits, and that
 * StoreAlarmLimits reads each channel's four edits from a headless dialog into the table, with
 * blank edits storing 0.
 */
#include "console/alarm_table.h"

#include <gtest/gtest.h>

#include "console/device_params.h"
#include "params/terminal_params.h"
#include "tests/support/headless_window.h"
#include "window/resource.h"

namespace {

class AlarmTableTest : public ::testing::Test {
protected:
    TerminalParams m_terminal;

    // Each test starts from the reset table, so a cell the store skipped would still read 999.
    void SetUp() override { ResetDeviceParams(m_terminal); }

    static void ExpectChannel(int n, int16_t tempUpper, int16_t tempLower, int16_t humUpper,
                              int16_t humLower) {
        EXPECT_EQ(AlarmTable.tempUpper[n - 1], tempUpper) << "channel " << n;
        EXPECT_EQ(AlarmTable.tempLower[n - 1], tempLower) << "channel " << n;
        EXPECT_EQ(AlarmTable.humUpper[n - 1], humUpper) << "channel " << n;
        EXPECT_EQ(AlarmTable.humLower[n - 1], humLower) << "channel " << n;
    }

    // The edit of channel n (1..8) and limit k (0 temperature upper .. 3 humidity lower).
    static int Edit(int n, int k) { return IDC_ALARM_FIRST_EDIT + 4 * (n - 1) + k; }

    win::HeadlessWindow dlg;
};

TEST_F(AlarmTableTest, DefaultsAfterReset) {
    for (int n = 1; n <= ALARM_CHANNELS; ++n) {
        ExpectChannel(n, 999, 0, 999, 0);
    }
}

TEST_F(AlarmTableTest, StoresEachEditIntoItsChannelAndLimit) {
    // Channel 3 has signed values on all four limits; channels 1 and 8 take fractional and large
    // texts, whose stored results are fixed by the expectations below.
    dlg.SetText(Edit(3, 0), "150");
    dlg.SetText(Edit(3, 1), "-50");
    dlg.SetText(Edit(3, 2), "120");
    dlg.SetText(Edit(3, 3), "-20");
    dlg.SetText(Edit(1, 0), "25.55");
    dlg.SetText(Edit(1, 1), "-0.05");
    dlg.SetText(Edit(8, 2), "99.95");
    dlg.SetText(Edit(8, 3), "6553.6");
    StoreAlarmLimits(dlg);
    ExpectChannel(1, 255, 0, 0, 0);
    ExpectChannel(3, 1200, -400, 999, 200);
    ExpectChannel(8, 0, 0, 999, 999);
    // Channels never edited read 0 after the store, not their reset values.
    for (int n : {2, 4, 5, 6, 7}) {
        ExpectChannel(n, 0, 0, 0, 0);
    }
}

TEST_F(AlarmTableTest, EmptyDialogClearsTheWholeTable) {
    StoreAlarmLimits(dlg);
    for (int n = 1; n <= ALARM_CHANNELS; ++n) {
        ExpectChannel(n, 0, 0, 0, 0);
    }
}

}  // namespace
