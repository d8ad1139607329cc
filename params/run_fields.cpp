#include "params/run_fields.h"

#include "window/resource.h"

namespace run_fields {

using R = RunParamsRecord;

constexpr IntervalField kIntervals[3] = {
    {IDC_LOGIN_INTERVAL, &R::loginInterval, "登录帧间隔时间"},
    {IDC_HEARTBEAT_INTERVAL, &R::heartbeatInterval, "心跳帧间隔时间"},
    {IDC_UPLOAD_INTERVAL, &R::uploadInterval, "主动上送帧间隔时间"},
};
constexpr IntervalField kRecordInterval = {IDC_RECORD_INTERVAL, &R::recordInterval, "设备数据记录间隔"};

constexpr ThresholdField kThresholds[8] = {
    {IDC_TEMP_UPPER, &R::tempUpper, "温度上限", false},
    {IDC_TEMP_LOWER, &R::tempLower, "温度下限", false},
    {IDC_TEMP_HYSTERESIS, &R::tempHysteresis, "温度回差", true},
    {IDC_TEMP_DEVIATION, &R::tempDeviation, "温度偏差", false},
    {IDC_HUM_UPPER, &R::humUpper, "湿度上限", false},
    {IDC_HUM_LOWER, &R::humLower, "湿度下限", false},
    {IDC_HUM_HYSTERESIS, &R::humHysteresis, "湿度回差", true},
    {IDC_HUM_DEVIATION, &R::humDeviation, "湿度偏差", false},
};

constexpr CheckField kAlarmChecks[4] = {
    {IDC_TEMP_UPPER_ALARM, &R::tempUpperAlarm, "温度上限报警使能"},
    {IDC_TEMP_LOWER_ALARM, &R::tempLowerAlarm, "温度下限报警使能"},
    {IDC_HUM_UPPER_ALARM, &R::humUpperAlarm, "湿度上限报警使能"},
    {IDC_HUM_LOWER_ALARM, &R::humLowerAlarm, "湿度下限报警使能"},
};
constexpr CheckField kRecordMode = {IDC_RECORD_MODE, &R::recordMode, "数据记录模式"};
constexpr CheckField kUploadStored = {IDC_UPLOAD_STORED, &R::uploadStored, "设备中存储的数据主动上传"};

constexpr AddressField kTerminalAddress = {IDC_TERMINAL_ADDRESS, "终端地址"};

}  // namespace run_fields
