#pragma once
// The terminal's running parameters: the record, the CMD_READ_RUN payload decoder, the
// CMD_WRITE_RUN data builder and the handler of button 1041 "配置运行参数".
//
// Threads: OnConfigureRunParams runs on the window thread, DecodeRunParams and BuildWriteRunData
// on the link worker. The terminal's runParamsMutex guards its RunParams; it is never held across a
// window call.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class Link;
struct TerminalParams;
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

    bool operator==(const RunParamsRecord&) const = default;
};

// Fills the terminal's RunParams from a CMD_READ_RUN payload (DATA[2] on; size = the payload bytes
// that arrived), then the form dlg. Fails, touching nothing, when fewer than 34 bytes arrived;
// bytes after the 34th are ignored.
bool DecodeRunParams(TerminalParams& terminal, win::Window& dlg, const uint8_t* payload, size_t size);

// Writes the 56-byte CMD_WRITE_RUN data field from the terminal's RunParams; returns 56.
size_t BuildWriteRunData(TerminalParams& terminal, uint8_t* data);

// Button 1041 on the main window dlg: checks the form, stores it into the terminal's RunParams and
// queues REQ_WRITE_RUN on the link, or shows a warning box and changes nothing.
void OnConfigureRunParams(win::Window& dlg, Link& link, TerminalParams& terminal, bool runParamsRead);

// The 34-byte payload (CMD_READ_RUN reply from DATA[2], CMD_WRITE_RUN request from DATA[2]) as a
// record and back; each is the other's inverse, byte for byte.
RunParamsRecord RunRecordFromPayload(const uint8_t* payload);
void RunRecordToPayload(const RunParamsRecord& record, uint8_t* payload);
// The 56-byte CMD_WRITE_RUN data field for a given record; returns 56.
size_t BuildWriteRunDataFrom(const RunParamsRecord& record, uint8_t* data);

// What button 1041 would store, read and checked from the form exactly as the button does (the
// address and interval edits trimmed in place, a warning box naming the first field at fault).
// nullopt when the form is refused.
std::optional<RunParamsRecord> RunRecordFromForm(win::Window& dlg);
// Shows a record on the form as a read does.
void ShowRunRecord(win::Window& dlg, const RunParamsRecord& record);

// The checks of button 1041, one value at a time, shared by the form and by profiles. Each returns
// the warning the form shows, or an empty text when the value is good.
// The terminal address: eight hexadecimal digits (counted in GBK bytes); *address set when good.
std::string AddressProblem(std::string_view text, uint32_t* address);
// An interval edit (IDC_LOGIN_INTERVAL, IDC_HEARTBEAT_INTERVAL, IDC_UPLOAD_INTERVAL,
// IDC_RECORD_INTERVAL): 0..65535.
std::string IntervalProblem(int id, int64_t value);
// A threshold edit (IDC_TEMP_UPPER .. IDC_HUM_DEVIATION) in tenths: -32768..32767, a hysteresis
// 0..32767 (the form clamps a negative hysteresis to 0 before this check); NaN is never good.
std::string TenthsProblem(int id, double tenths);

// 0..15 for a hexadecimal digit of either case, 0xFF for any other character.
uint8_t HexDigitValue(char c);
