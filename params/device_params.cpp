/*
 * Clears the run, network and alarm records, locking only around RunParams, then restores the
 * alarm defaults over the zeroed table.
 */
#include "params/device_params.h"

#include <mutex>

#include "params/alarm_table.h"
#include "params/net_params.h"
#include "params/run_params.h"

void ResetDeviceParams() {
    {
        std::lock_guard lock(g_runParamsMutex);
        RunParams = {};
    }
    NetParams = {};
    AlarmTable = {};
    SetAlarmDefaults();
}
