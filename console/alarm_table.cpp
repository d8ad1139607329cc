/*
 * Holds the one AlarmTable and fills it either with defaults or from the alarm dialog's edits,
 * four to a channel.
 */
#include "console/alarm_table.h"

#include "params/form_text.h"
#include "window/resource.h"
#include "window/window.h"

AlarmTableRecord AlarmTable;

void SetAlarmDefaults() {
    for (int n = 0; n < ALARM_CHANNELS; ++n) {
        AlarmTable.tempUpper[n] = 999;
        AlarmTable.tempLower[n] = 0;
        AlarmTable.humUpper[n] = 999;
        AlarmTable.humLower[n] = 0;
    }
}

void StoreAlarmLimits(win::Window& dlg) {
    for (int n = 0; n < ALARM_CHANNELS; ++n) {
        // Each channel takes four consecutive edits: for n = 2, id is IDC_ALARM_FIRST_EDIT + 8,
        // then lower temperature, upper and lower humidity follow.
        int id = IDC_ALARM_FIRST_EDIT + 4 * n;
        AlarmTable.tempUpper[n] = TempLimitTenths(dlg.GetText(id));
        AlarmTable.tempLower[n] = TempLimitTenths(dlg.GetText(id + 1));
        AlarmTable.humUpper[n] = HumLimitTenths(dlg.GetText(id + 2));
        AlarmTable.humLower[n] = HumLimitTenths(dlg.GetText(id + 3));
    }
}
