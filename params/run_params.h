#pragma once
// The terminal's running parameters: the record, the CMD_READ_RUN payload decoder, the
// CMD_WRITE_RUN data builder and the handler of button 1041 "配置运行参数".
//
// Threads: OnConfigureRunParams runs on the window thread, DecodeRunParams and BuildWriteRunData
// on the link worker. g_runParamsMutex guards RunParams; it is never held across a window call.

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace win {
class Window;
}

struct RunParamsRecord {
    uint16_t loginInterval;      // s, edit 1021
    uint16_t heartbeatInterval;  // s, edit 1022
    uint16_t uploadInterval;     // s, edit 1023
    uint32_t terminalAddress;    // edit 1020, eight hexadecimal digits
    uint16_t recordInterval;     // min, edit 1077
    uint8_t recordMode;          // index in combo 1078, 0xFF for none
    uint8_t uploadStored;        // check box 1079
    int16_t tempUpper;           // tenths, edits 1065..1072
    int16_t tempLower;
    int16_t tempHysteresis;
    int16_t tempDeviation;
    int16_t humUpper;
    int16_t humLower;
    int16_t humHysteresis;
    int16_t humDeviation;
    uint8_t tempUpperAlarm;  // check boxes 1073..1076
    uint8_t tempLowerAlarm;
    uint8_t humUpperAlarm;
    uint8_t humLowerAlarm;
};

extern RunParamsRecord RunParams;
extern std::mutex g_runParamsMutex;

// Fills RunParams from a CMD_READ_RUN payload (DATA[2] on; size = the payload bytes that
// arrived), then the form through g_pConfigDlg. Fails, touching nothing, when fewer than 34
// bytes arrived; bytes after the 34th are ignored.
bool DecodeRunParams(const uint8_t* payload, size_t size);

// Writes the 56-byte CMD_WRITE_RUN data field from RunParams; returns 56.
size_t BuildWriteRunData(uint8_t* data);

// Button 1041 on the main window dlg: checks the form, stores it into RunParams and queues
// REQ_WRITE_RUN, or shows a warning box and changes nothing.
void OnConfigureRunParams(win::Window& dlg, bool runParamsRead);

// 0..15 for a hexadecimal digit of either case, 0xFF for any other character.
uint8_t HexDigitValue(char c);
