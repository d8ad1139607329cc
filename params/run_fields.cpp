/*
 * Fills the field tables that tie each running-record member to its control id and its Chinese and
 * English label. The codec, the form reader and the checks walk these arrays by index. Their order
 * therefore fixes the payload byte layout and the order in which the form checks fields and
 * reports the first bad one.
 */
#include "params/run_fields.h"

#include "window/resource.h"

namespace run_fields {

using R = RunParamsRecord;

constexpr IntervalField kIntervals[3] = {
    {IDC_LOGIN_INTERVAL, &R::loginInterval, {"登录帧间隔时间", "login interval"}},
    {IDC_HEARTBEAT_INTERVAL, &R::heartbeatInterval, {"心跳帧间隔时间", "heartbeat interval"}},
    {IDC_UPLOAD_INTERVAL, &R::uploadInterval, {"主动上送帧间隔时间", "upload interval"}},
};
constexpr IntervalField kRecordInterval = {
    IDC_RECORD_INTERVAL, &R::recordInterval, {"设备数据记录间隔", "record interval"}};

// Row i sits at payload offset 10 + 2*i, so swapping two rows swaps their bytes on the wire. Only
// the two hysteresis rows carry true, which limits them to 0..32767 tenths and their warning to
// 0~3276.7.
constexpr ThresholdField kThresholds[8] = {
    {IDC_TEMP_UPPER, &R::tempUpper, {"温度上限", "temperature upper limit"}, false},
    {IDC_TEMP_LOWER, &R::tempLower, {"温度下限", "temperature lower limit"}, false},
    {IDC_TEMP_HYSTERESIS, &R::tempHysteresis, {"温度回差", "temperature hysteresis"}, true},
    {IDC_TEMP_DEVIATION, &R::tempDeviation, {"温度偏差", "temperature deviation"}, false},
    {IDC_HUM_UPPER, &R::humUpper, {"湿度上限", "humidity upper limit"}, false},
    {IDC_HUM_LOWER, &R::humLower, {"湿度下限", "humidity lower limit"}, false},
    {IDC_HUM_HYSTERESIS, &R::humHysteresis, {"湿度回差", "humidity hysteresis"}, true},
    {IDC_HUM_DEVIATION, &R::humDeviation, {"湿度偏差", "humidity deviation"}, false},
};

constexpr CheckField kAlarmChecks[4] = {
    {IDC_TEMP_UPPER_ALARM, &R::tempUpperAlarm, {"温度上限报警使能", "temperature upper alarm"}},
    {IDC_TEMP_LOWER_ALARM, &R::tempLowerAlarm, {"温度下限报警使能", "temperature lower alarm"}},
    {IDC_HUM_UPPER_ALARM, &R::humUpperAlarm, {"湿度上限报警使能", "humidity upper alarm"}},
    {IDC_HUM_LOWER_ALARM, &R::humLowerAlarm, {"湿度下限报警使能", "humidity lower alarm"}},
};
constexpr CheckField kRecordMode = {IDC_RECORD_MODE, &R::recordMode, {"数据记录模式", "record mode"}};
constexpr CheckField kUploadStored = {
    IDC_UPLOAD_STORED, &R::uploadStored, {"设备中存储的数据主动上传", "upload stored records"}};

constexpr AddressField kTerminalAddress = {IDC_TERMINAL_ADDRESS, {"终端地址", "terminal address"}};

}  // namespace run_fields
