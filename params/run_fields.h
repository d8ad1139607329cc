#pragma once
// The running record's fields: which control shows each, which member holds it and how the form
// labels it, in Chinese and English. The payload codec, the form's checks and profiles all walk
// these tables, so a field's id and labels are written here only.

#include <cstdint>

#include "params/check_messages.h"
#include "params/run_params.h"

namespace run_fields {

struct IntervalField {
    int id;
    uint16_t RunParamsRecord::*field;
    CheckText name;  // as the form labels it, and in English
};

struct ThresholdField {
    int id;
    int16_t RunParamsRecord::*field;
    CheckText name;
    bool hysteresis;
};

// A check box, or a list whose index is the record's byte.
struct CheckField {
    int id;
    uint8_t RunParamsRecord::*field;
    CheckText name;
};

struct AddressField {
    int id;
    CheckText name;
};

// The login, heartbeat and upload intervals, which the form reads and writes back first.
extern const IntervalField kIntervals[3];
// Read last, and not written back.
extern const IntervalField kRecordInterval;
// In payload order.
extern const ThresholdField kThresholds[8];
// In payload order.
extern const CheckField kAlarmChecks[4];
extern const CheckField kRecordMode;
extern const CheckField kUploadStored;
extern const AddressField kTerminalAddress;

}  // namespace run_fields
