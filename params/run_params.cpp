/*
 * Converts the running parameters between the 34-byte little-endian payload, RunParamsRecord and
 * the dialog's controls. A read goes payload, then record, then TerminalParams.RunParams under
 * runParamsMutex, then the form. Configuring goes form, then a fully checked record, then
 * RunParams, then REQ_WRITE_RUN. The worker later copies RunParams out under the mutex to build
 * the 56-byte write field. The run_fields tables drive every per-field loop, so one table order
 * serves decoding, encoding and display.
 */
#include "params/run_params.h"

#include <algorithm>
#include <optional>
#include <string>

#include "link/frame.h"
#include "link/link_engine.h"
#include "link/net_payload.h"
#include "params/check_messages.h"
#include "params/form_text.h"
#include "params/run_fields.h"
#include "params/terminal_params.h"
#include "params/text_codec.h"
#include "window/resource.h"
#include "window/window.h"

namespace {

// Offsets in the CMD_READ_RUN payload, which CMD_WRITE_RUN carries from DATA[2] on.
constexpr size_t OFF_LOGIN = 0;
constexpr size_t OFF_HEARTBEAT = 2;
constexpr size_t OFF_UPLOAD = 4;
// The 32-bit address takes bytes 6..9 as two little-endian halves, low half first.
constexpr size_t OFF_ADDRESS = 6;
constexpr size_t OFF_THRESHOLDS = 10;  // eight 16-bit values, tempUpper first
constexpr size_t OFF_ALARMS = 26;      // four enables, tempUpperAlarm first
// Thresholds fill 10..25 and the alarm enables 26..29, so the record interval starts at 30. The
// payload ends with byte 33, 34 bytes in all.
constexpr size_t OFF_RECORD_INTERVAL = 30;
constexpr size_t OFF_RECORD_MODE = 32;
constexpr size_t OFF_UPLOAD_STORED = 33;

const char* const kWarnCaption = "参数错误";
const char* const kAddressCaption = "终端地址错误";

using run_fields::CheckField;
using run_fields::IntervalField;
using run_fields::kAlarmChecks;
using run_fields::kIntervals;
using run_fields::kRecordInterval;
using run_fields::kThresholds;
using run_fields::ThresholdField;

// Little-endian: bytes {0x34, 0x12} give 0x1234. p[1] is promoted to int before the shift, so its
// bits are kept.
uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void Put16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

RunParamsRecord RunRecordFromPayload(const uint8_t* p) {
    RunParamsRecord r{};
    r.loginInterval = Get16(p + OFF_LOGIN);
    r.heartbeatInterval = Get16(p + OFF_HEARTBEAT);
    r.uploadInterval = Get16(p + OFF_UPLOAD);
    // Payload bytes 6..9 = 78 56 34 12 give 0x5678 | 0x1234 << 16 = 0x12345678.
    r.terminalAddress = static_cast<uint32_t>(Get16(p + OFF_ADDRESS)) |
                        static_cast<uint32_t>(Get16(p + OFF_ADDRESS + 2)) << 16;
    for (size_t i = 0; i < std::size(kThresholds); ++i) {
        // The raw 16 bits are taken as signed tenths: 0xFFF6 becomes -10, that is -1.0.
        r.*kThresholds[i].field = static_cast<int16_t>(Get16(p + OFF_THRESHOLDS + 2 * i));
    }
    for (size_t i = 0; i < std::size(kAlarmChecks); ++i) {
        // Each enable byte is copied as received, so a value such as 2 survives into the record
        // even though the form can show only checked or unchecked.
        r.*kAlarmChecks[i].field = p[OFF_ALARMS + i];
    }
    r.recordInterval = Get16(p + OFF_RECORD_INTERVAL);
    r.recordMode = p[OFF_RECORD_MODE];
    r.uploadStored = p[OFF_UPLOAD_STORED];
    return r;
}

void RunRecordToPayload(const RunParamsRecord& r, uint8_t* p) {
    Put16(p + OFF_LOGIN, r.loginInterval);
    Put16(p + OFF_HEARTBEAT, r.heartbeatInterval);
    Put16(p + OFF_UPLOAD, r.uploadInterval);
    // The address is split as it was joined: the low 16 bits go to byte 6 and the high 16 bits to
    // byte 8.
    Put16(p + OFF_ADDRESS, static_cast<uint16_t>(r.terminalAddress));
    Put16(p + OFF_ADDRESS + 2, static_cast<uint16_t>(r.terminalAddress >> 16));
    for (size_t i = 0; i < std::size(kThresholds); ++i) {
        Put16(p + OFF_THRESHOLDS + 2 * i, static_cast<uint16_t>(r.*kThresholds[i].field));
    }
    for (size_t i = 0; i < std::size(kAlarmChecks); ++i) {
        p[OFF_ALARMS + i] = r.*kAlarmChecks[i].field;
    }
    Put16(p + OFF_RECORD_INTERVAL, r.recordInterval);
    p[OFF_RECORD_MODE] = r.recordMode;
    p[OFF_UPLOAD_STORED] = r.uploadStored;
}

void ShowRunRecord(win::Window& dlg, const RunParamsRecord& r) {
    dlg.Batch([&] {
        dlg.SetText(IDC_TERMINAL_ADDRESS, FormatAddress(r.terminalAddress));
        for (const IntervalField& f : kIntervals) {
            dlg.SetText(f.id, std::to_string(r.*f.field));
        }
        for (const ThresholdField& f : kThresholds) {
            dlg.SetText(f.id, FormatTenths(r.*f.field));
        }
        // The window knows only checked and unchecked; any non-zero enable shows as checked.
        for (const CheckField& f : kAlarmChecks) {
            dlg.SetCheck(f.id, r.*f.field != 0 ? 1 : 0);
        }
        dlg.SetCurSel(IDC_RECORD_MODE, r.recordMode);
        dlg.SetCheck(IDC_UPLOAD_STORED, r.uploadStored != 0 ? 1 : 0);
        dlg.SetText(kRecordInterval.id, std::to_string(r.*kRecordInterval.field));
    });
}

std::string AddressProblem(std::string_view text, uint32_t* address) {
    // The terminal counts the address in bytes of the ANSI code page, so a wide character counts
    // twice. One that GBK cannot encode is certainly no hexadecimal digit.
    std::optional<std::string> bytes = Utf8ToGbk(text);
    // Length is tested on GBK bytes before the digits. "ABCDEFG" (7 bytes) gets the length
    // warning. Four full-width characters make 8 bytes and then fail the digit test, since none of
    // their bytes is below 0x80.
    if (bytes && bytes->size() != 8) {
        return SayCheck(check_msg::kAddressLength);
    }
    // Text that GBK cannot encode (nullopt) ends here with the digits warning rather than the
    // length one.
    if (!bytes ||
        !std::all_of(bytes->begin(), bytes->end(), [](char c) { return HexDigitValue(c) <= 0xF; })) {
        return SayCheck(check_msg::kAddressDigits);
    }
    uint32_t value = 0;
    for (char c : *bytes) {
        // One nibble is shifted in per byte: "0000ABCD" gives 0x0000ABCD. Eight nibbles fill
        // exactly 32 bits, so no digit is shifted out.
        value = (value << 4) | HexDigitValue(c);
    }
    *address = value;
    return {};
}

std::string IntervalProblem(int id, int64_t value) {
    // The loop has no break, so field keeps the last matching entry. An id in no table leaves
    // nullptr, which the next test treats as no problem.
    const IntervalField* field = id == kRecordInterval.id ? &kRecordInterval : nullptr;
    for (const IntervalField& f : kIntervals) {
        field = f.id == id ? &f : field;
    }
    if (field == nullptr || IntervalInRange(value)) {
        return {};
    }
    return SayCheck(check_msg::kOutOfRange, {SayCheck(field->name), "0~65535"});
}

std::string TenthsProblem(int id, double tenths) {
    for (const ThresholdField& f : kThresholds) {
        // Only the entry with this id is tested; an id found in no row falls through to the empty
        // result.
        if (f.id == id && !TenthsInRange(tenths, f.hysteresis)) {
            return SayCheck(check_msg::kOutOfRange,
                            {SayCheck(f.name), f.hysteresis ? "0~3276.7" : "-3276.8~3276.7"});
        }
    }
    return {};
}

namespace {

std::string TrimmedText(win::Window& dlg, int id) {
    return std::string(TrimBlanks(dlg.GetText(id)));
}

// The address edit trimmed and written back, then checked.
std::optional<uint32_t> ReadAddress(win::Window& dlg) {
    std::string text = TrimmedText(dlg, IDC_TERMINAL_ADDRESS);
    // The trimmed text is written back first, so the edit shows exactly what was checked, even
    // when the check then fails.
    dlg.SetText(IDC_TERMINAL_ADDRESS, text);
    uint32_t address = 0;
    if (std::string problem = AddressProblem(text, &address); !problem.empty()) {
        dlg.MessageBox(problem, kAddressCaption, win::Icon::Warning);
        return std::nullopt;
    }
    return address;
}

void Warn(win::Window& dlg, const std::string& problem) {
    dlg.MessageBox(problem, kWarnCaption, win::Icon::Warning);
}

// writeBack is false only for the record interval, whose edit keeps its text as typed.
bool ReadInterval(win::Window& dlg, const IntervalField& f, bool writeBack, RunParamsRecord& form) {
    std::string text = TrimmedText(dlg, f.id);
    if (writeBack) {
        dlg.SetText(f.id, text);
    }
    int64_t value = ParseLeadingInteger(text);
    if (std::string problem = IntervalProblem(f.id, value); !problem.empty()) {
        Warn(dlg, problem);
        return false;
    }
    // The value passed the 0..65535 check just above, so it fits uint16_t unchanged.
    form.*f.field = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

uint8_t HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<uint8_t>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<uint8_t>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<uint8_t>(c - 'A' + 10);
    }
    // 0xFF is above every digit value, which is what AddressProblem's <= 0xF test relies on.
    return 0xFF;
}

bool DecodeRunParams(TerminalParams& terminal, win::Window& dlg, const uint8_t* payload, size_t size) {
    // A short payload returns before the record, the mutex or the form is touched.
    if (size < RUN_PAYLOAD_SIZE) {
        return false;
    }
    RunParamsRecord record = RunRecordFromPayload(payload);
    {
        std::lock_guard lock(terminal.runParamsMutex);
        terminal.RunParams = record;
    }
    // From the copy, with the mutex released: the form updates wait for the window thread.
    ShowRunRecord(dlg, record);
    return true;
}

size_t BuildWriteRunData(TerminalParams& terminal, uint8_t* data) {
    RunParamsRecord record;
    {
        std::lock_guard lock(terminal.runParamsMutex);
        record = terminal.RunParams;
    }
    return BuildWriteRunDataFrom(record, data);
}

size_t BuildWriteRunDataFrom(const RunParamsRecord& record, uint8_t* data) {
    // Bytes 36..55 after the payload are zeroed, so nothing left in the buffer goes out.
    data[0] = CMD_WRITE_RUN;
    data[1] = DATA_TAG;
    RunRecordToPayload(record, data + WRITE_PAYLOAD_OFFSET);
    std::fill(data + WRITE_PAYLOAD_OFFSET + RUN_PAYLOAD_SIZE, data + RUN_WRITE_DATA_SIZE, 0);
    return RUN_WRITE_DATA_SIZE;
}

std::optional<RunParamsRecord> RunRecordFromForm(win::Window& dlg) {
    RunParamsRecord form{};
    // Fields are read in a fixed order: address, three intervals, thresholds, alarms, record
    // interval, upload flag, mode. The first refusal returns at once, so later edits are neither
    // trimmed nor checked.
    std::optional<uint32_t> address = ReadAddress(dlg);
    if (!address) {
        return std::nullopt;
    }
    form.terminalAddress = *address;
    for (const IntervalField& f : kIntervals) {
        if (!ReadInterval(dlg, f, true, form)) {
            return std::nullopt;
        }
    }
    for (const ThresholdField& f : kThresholds) {
        double tenths = TenthsOfText(TrimmedText(dlg, f.id), f.hysteresis);
        if (std::string problem = TenthsProblem(f.id, tenths); !problem.empty()) {
            Warn(dlg, problem);
            return std::nullopt;
        }
        // TenthsProblem has already bounded the value to int16_t's range, so this cast cannot
        // wrap.
        form.*f.field = static_cast<int16_t>(tenths);
    }
    for (const CheckField& f : kAlarmChecks) {
        form.*f.field = dlg.GetCheck(f.id) != 0 ? 1 : 0;
    }
    if (!ReadInterval(dlg, kRecordInterval, false, form)) {
        return std::nullopt;
    }
    form.uploadStored = dlg.GetCheck(IDC_UPLOAD_STORED) != 0 ? 1 : 0;
    // No selection (-1) goes out as 0xFF.
    form.recordMode = static_cast<uint8_t>(dlg.GetCurSel(IDC_RECORD_MODE));
    return form;
}

void OnConfigureRunParams(win::Window& dlg, Link& link, TerminalParams& terminal, bool runParamsRead) {
    // Writing before any read would send the zero-initialised RunParams, so the button refuses
    // until a read has succeeded.
    if (!runParamsRead) {
        dlg.MessageBox("请先\"读取运行参数\"然后修改参数后再配置", "提示", win::Icon::Warning);
        return;
    }
    // Everything is read and checked before RunParams changes, so a refused form sends nothing
    // and leaves the last good values in place.
    std::optional<RunParamsRecord> form = RunRecordFromForm(dlg);
    if (!form) {
        return;
    }
    {
        std::lock_guard lock(terminal.runParamsMutex);
        terminal.RunParams = *form;
    }
    // The request only queues the write. The worker builds the data later from RunParams, so the
    // record must be stored before this call.
    link.LinkRequest(REQ_WRITE_RUN);
}
