#pragma once
// The eight-channel alarm limits collected by the channel alarm dialog. Window thread only.

#include <cstdint>

namespace win {
class Window;
}

inline constexpr int ALARM_CHANNELS = 8;

// Tenths of a degree or of a percent; index 0 is channel 1.
struct AlarmTableRecord {
    int16_t tempUpper[ALARM_CHANNELS];
    int16_t tempLower[ALARM_CHANNELS];
    int16_t humUpper[ALARM_CHANNELS];
    int16_t humLower[ALARM_CHANNELS];
};

extern AlarmTableRecord AlarmTable;

// 999, 0, 999, 0 on every channel.
void SetAlarmDefaults();

// "下载报警参数": channel n's edits 1001 + 4(n - 1) .. 1004 + 4(n - 1) (temperature upper and
// lower, humidity upper and lower limit) of the alarm dialog into AlarmTable, each entry stored
// as soon as it is converted.
void StoreAlarmLimits(win::Window& dlg);
