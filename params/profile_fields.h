#pragma once
// Inside the profile module: one table of the profile's keys, in the file's order, telling for each
// its kind, its control on the form, its place in the records and its comment in the file. Reading,
// writing, the form, the overlay and the differences all walk this table.

#include <cstdint>
#include <string>
#include <vector>

#include "params/net_params.h"
#include "params/profile.h"
#include "params/run_params.h"

namespace profile::detail {

enum class Kind {
    Text,        // network texts; the record's bytes through NetTextBytes(id)
    IpMode,      // NetParamsRecord::ipMode; "static" or "dhcp" in the file
    Ip,          // the three IP addresses; "a.b.c.d" in the file
    Address,     // RunParamsRecord::terminalAddress; 8 hexadecimal digits in the file
    Interval,    // 16-bit unsigned
    RecordMode,  // RunParamsRecord::recordMode, a list index 0..3
    Flag,        // check boxes: 0 or 1 in the record
    Tenths,      // 16-bit signed tenths, one decimal in the file
    Hysteresis,  // tenths, never negative in a file
};

struct Field {
    const char* key;    // dotted
    const char* table;  // dotted table that holds it in the file
    const char* name;   // the key inside that table
    Set set;
    Kind kind;
    int id;             // control on the main window
    const char* label;  // as the form labels it
    const char* comment;
    uint16_t RunParamsRecord::*u16 = nullptr;     // Interval
    int16_t RunParamsRecord::*s16 = nullptr;      // Tenths, Hysteresis
    uint8_t RunParamsRecord::*u8 = nullptr;       // Flag, RecordMode
    uint8_t (NetParamsRecord::*ip)[4] = nullptr;  // Ip
};

const std::vector<Field>& Fields();
const Field* FieldOf(const std::string& key);

// The list entries of record_mode (combo 1078), by index.
inline constexpr int kRecordModes = 4;
const char* RecordModeText(int index);

// "192.168.1.10"; and back, four decimal numbers 0..255 and nothing else.
std::string FormatIp(const win::IpAddress& address);
bool ParseIp(const std::string& text, win::IpAddress& address);

// A record field's raw value, for notes and differences (a text's bytes up to the width).
std::string RawBytes(const Field& f, const RunParamsRecord& run, const NetParamsRecord& net);

}  // namespace profile::detail
