/*
 * Resets every parameter record to zero, RunParams under its mutex, then restores the alarm
 * defaults.
 */
#include "console/device_params.h"

#include <mutex>

#include "console/alarm_table.h"
#include "params/terminal_params.h"

void ResetDeviceParams(TerminalParams& terminal) {
    {
        std::lock_guard lock(terminal.runParamsMutex);
        terminal.RunParams = {};
    }
    terminal.NetParams = {};
    AlarmTable = {};
    SetAlarmDefaults();
}
