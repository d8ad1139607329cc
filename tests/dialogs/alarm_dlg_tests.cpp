// The channel alarm dialog through its own window: what "下载报警参数" stores in AlarmTable from
// the typed limits, what "上传报警参数" leaves alone, and edits that start empty at each opening.

#include <gtest/gtest.h>

#include <cstdint>

#include "console/alarm_table.h"
#include "tests/dialogs/dialog_harness.h"
#include "ui/alarm_dlg.h"

namespace {

// Position of each of a channel's four edits; the value is the offset added to the channel's first
// edit id.
enum Field { TEMP_UPPER, TEMP_LOWER, HUM_UPPER, HUM_LOWER };

// Edits run four per channel from 1001. For example, channel 3's HUM_UPPER is 1001 + 8 + 2 = 1011,
// and channel 8's HUM_LOWER is 1001 + 28 + 3 = 1032.
int EditId(int channel, Field field) {
    return 1001 + 4 * (channel - 1) + field;
}

// Reads the global AlarmTable, whose arrays are indexed from 0 while channels count from 1.
int16_t Stored(int channel, Field field) {
    const int i = channel - 1;
    switch (field) {
        case TEMP_UPPER:
            return AlarmTable.tempUpper[i];
        case TEMP_LOWER:
            return AlarmTable.tempLower[i];
        case HUM_UPPER:
            return AlarmTable.humUpper[i];
        case HUM_LOWER:
            return AlarmTable.humLower[i];
    }
    // Reached only by a value outside the four fields.
    return 0;
}

constexpr Field kFields[] = {TEMP_UPPER, TEMP_LOWER, HUM_UPPER, HUM_LOWER};

class AlarmDlgTest : public ::testing::Test {
protected:
    // As the main window's initialisation leaves the table.
    void SetUp() override { SetAlarmDefaults(); }

    // The state SetAlarmDefaults leaves on all eight channels: upper limits 999, lower limits 0.
    void ExpectDefaults() {
        for (int channel = 1; channel <= 8; ++channel) {
            EXPECT_EQ(Stored(channel, TEMP_UPPER), 999) << channel;
            EXPECT_EQ(Stored(channel, TEMP_LOWER), 0) << channel;
            EXPECT_EQ(Stored(channel, HUM_UPPER), 999) << channel;
            EXPECT_EQ(Stored(channel, HUM_LOWER), 0) << channel;
        }
    }

    CAlarmDlg m_dlg;
};

// The expected values show limits stored in tenths. Temperatures are clipped to -400..1200 and
// truncated toward zero, so "25.55" gives 255. Humidity is made positive and capped at 999, so
// "6553.6" gives 999.
struct TypedLimit {
    int channel;
    Field field;
    const char* typed;
    int16_t stored;
};

// Every other edit stays empty, which stores 0.
const TypedLimit kTyped[] = {
    {3, TEMP_UPPER, "150", 1200},      // above the range: 1200
    {1, TEMP_UPPER, "-50", -400},      // below the range: -400
    {2, TEMP_LOWER, "25.55", 255},     // truncated toward zero
    {4, TEMP_UPPER, "-0.05", 0},       // -0.5 truncates to 0
    {8, TEMP_LOWER, " 12.5abc", 125},  // leading blank skipped, the number's tail ignored
    {5, HUM_LOWER, "-20", 200},        // a negative humidity counts as positive
    {6, HUM_UPPER, "120", 999},       {7, HUM_UPPER, "99.95", 999},
    {8, HUM_LOWER, "6553.6", 999},    {6, HUM_LOWER, "abc", 0},  // no leading number
};

// All 32 cells are checked, not only the typed ones. A download that skipped empty edits would
// leave the defaults of 999 behind and fail.
TEST_F(AlarmDlgTest, DownloadStoresEveryEditConverted) {
    ui_test::RunModal(m_dlg, [&] {
        for (const TypedLimit& t : kTyped) {
            ui_test::Type(m_dlg, EditId(t.channel, t.field), t.typed);
        }
        // 1064 is "下载报警参数"; it stores the edits without closing the dialog.
        ui_test::Click(m_dlg, 1064);
        EXPECT_TRUE(m_dlg.IsOpen()) << "the dialog stays open after storing";
    });
    for (int channel = 1; channel <= 8; ++channel) {
        for (Field field : kFields) {
            int16_t expected = 0;
            for (const TypedLimit& t : kTyped) {
                if (t.channel == channel && t.field == field) {
                    expected = t.stored;
                }
            }
            EXPECT_EQ(Stored(channel, field), expected) << "channel " << channel << ", edit " << field;
        }
    }
}

TEST_F(AlarmDlgTest, DefaultsHoldUntilDownloadIsPressed) {
    ui_test::RunModal(m_dlg, [&] {
        ui_test::Type(m_dlg, EditId(1, TEMP_UPPER), "50");
        ui_test::Type(m_dlg, EditId(8, HUM_LOWER), "40");
        // 1063 is "上传报警参数"; it changes neither the table nor the typed text.
        ui_test::Click(m_dlg, 1063);
        EXPECT_TRUE(m_dlg.IsOpen());
        EXPECT_EQ(m_dlg.GetText(EditId(1, TEMP_UPPER)), "50");
    });
    ExpectDefaults();
}

// The same dialog object is opened twice, yet its edits come back empty. A second download
// therefore writes 0 to every cell, including the 550 stored by the first run.
TEST_F(AlarmDlgTest, ReopeningShowsEmptyEditsAndStoresZeros) {
    ui_test::RunModal(m_dlg, [&] {
        ui_test::Type(m_dlg, EditId(2, HUM_UPPER), "55");
        ui_test::Click(m_dlg, 1064);
    });
    ASSERT_EQ(Stored(2, HUM_UPPER), 550);

    ui_test::RunModal(m_dlg, [&] {
        for (int channel = 1; channel <= 8; ++channel) {
            for (Field field : kFields) {
                EXPECT_EQ(m_dlg.GetText(EditId(channel, field)), "") << channel << "/" << field;
            }
        }
        ui_test::Click(m_dlg, 1064);
    });
    for (int channel = 1; channel <= 8; ++channel) {
        for (Field field : kFields) {
            EXPECT_EQ(Stored(channel, field), 0) << channel << "/" << field;
        }
    }
}

// The download stores -12.3 as -123. The text typed after it is never stored, because Esc ends the
// dialog with IDCANCEL without downloading again.
TEST_F(AlarmDlgTest, EscClosesAndKeepsWhatWasStored) {
    int result = ui_test::RunModal(m_dlg, [&] {
        ui_test::Type(m_dlg, EditId(4, TEMP_LOWER), "-12.3");
        ui_test::Click(m_dlg, 1064);
        ui_test::Type(m_dlg, EditId(4, TEMP_LOWER), "9");
        ui_test::PressKey(m_dlg, Qt::Key_Escape);
    });
    EXPECT_EQ(result, win::IDCANCEL);
    EXPECT_EQ(Stored(4, TEMP_LOWER), -123);
}

}  // namespace
