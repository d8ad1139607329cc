#pragma once
// Inside the profile module: one table of the profile's keys, in the file's order, and one row of
// operations per kind of value. Each key points at its kind's row and at its entry in the run or
// net field table, which gives its control, its label and its place in the records. Reading,
// writing, the form, the overlay and the differences all walk the key table and call the row, so a
// new key is one line of the table and a new kind is one row of operations.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "params/check_messages.h"
#include "params/net_params.h"
#include "params/profile.h"
#include "params/run_params.h"

namespace profile::detail {

struct Field;

// A value as the file gives it, before any key's rules; monostate for a table, an array or a date.
using FileValue = std::variant<std::monostate, std::string, int64_t, double, bool>;

// What a file's value came to: the value, or the message that refuses it.
struct Reading {
    std::optional<Value> value;
    std::string problem;
};

// What a key's value takes into the profile from the form or the records: a value, or the note
// that says why no key can carry what the source holds.
struct Taken {
    std::optional<Value> value;
    std::string note;
};

// Everything that differs between kinds of value. A Value handed to an operation has the
// alternative its kind reads and takes.
struct KindOps {
    // From the form's control; `run` holds what a download would send (RunRecordFromForm).
    Taken (*fromForm)(const Field& f, win::Window& form, const RunParamsRecord& run);
    void (*toForm)(const Field& f, const Value& v, win::Window& form);
    // From the records as read, and laid over them.
    Taken (*fromRecords)(const Field& f, const RunParamsRecord& run, const NetParamsRecord& net);
    void (*toRecords)(const Field& f, const Value& v, RunParamsRecord& run, NetParamsRecord& net);
    // The record's value as the form shows it, and its raw value (a text's bytes up to the width).
    std::string (*shown)(const Field& f, const RunParamsRecord& run, const NetParamsRecord& net);
    std::string (*raw)(const Field& f, const RunParamsRecord& run, const NetParamsRecord& net);
    // Raw values that are bytes rather than a number, so a difference shows them in hex.
    bool rawIsBytes;
    // The file: a value read and checked, and a value as the file (or JSON) writes it.
    Reading (*read)(const Field& f, const FileValue& given);
    Scalar (*written)(const Field& f, const Value& v);
};

extern const KindOps kText;        // network texts, UTF-8; GBK bytes through NetTextBytes(id)
extern const KindOps kIpMode;      // NetParamsRecord::ipMode; "static" or "dhcp" in the file
extern const KindOps kIp;          // the three IP addresses; "a.b.c.d" in the file
extern const KindOps kAddress;     // RunParamsRecord::terminalAddress; 8 hexadecimal digits
extern const KindOps kInterval;    // 16-bit unsigned
extern const KindOps kRecordMode;  // a list index 0..3
extern const KindOps kFlag;        // check boxes: 0 or 1 in the record
extern const KindOps kTenths;      // 16-bit signed tenths, one decimal in the file
extern const KindOps kHysteresis;  // tenths, never negative in a file

struct Field {
    const char* key;    // dotted
    const char* table;  // dotted table that holds it in the file
    const char* name;   // the key inside that table
    Set set;
    const KindOps* kind;
    int id;           // control on the main window
    CheckText label;  // as the form labels it, and in English
    const char* comment;
    // The save question that must be answered yes for the key to be saved; null for none.
    bool SaveChoices::*onlyWith = nullptr;
    uint16_t RunParamsRecord::*u16 = nullptr;     // kInterval
    int16_t RunParamsRecord::*s16 = nullptr;      // kTenths, kHysteresis
    uint8_t RunParamsRecord::*u8 = nullptr;       // kFlag, kRecordMode
    uint8_t (NetParamsRecord::*ip)[4] = nullptr;  // kIp

    bool SavedWith(const SaveChoices& choices) const { return onlyWith == nullptr || choices.*onlyWith; }
};

// Puts what was taken into the profile, as the key's value or its note.
void Keep(Profile& p, const Field& f, Taken taken);

// For the kinds' operations.
Reading Accept(Value value);
Reading Refuse(std::string problem);
Reading MustBeString();
Taken Take(Value value);
Taken Note(std::string why);

const std::vector<Field>& Fields();
const Field* FieldOf(const std::string& key);

// The list entries of record_mode (combo 1078), by index.
inline constexpr int kRecordModes = 4;
const char* RecordModeText(int index);

// "192.168.1.10"; and back, four decimal numbers 0..255 and nothing else.
std::string FormatIp(const win::IpAddress& address);
bool ParseIp(const std::string& text, win::IpAddress& address);

}  // namespace profile::detail
