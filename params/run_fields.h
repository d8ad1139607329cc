#pragma once
// The running record's fields: which control shows each, which member holds it and how the form
// labels it. The payload codec, the form's checks and profiles all walk these tables, so a field's
// id and label are written here only.

#include <cstdint>

#include "params/run_params.h"

namespace run_fields {

struct IntervalField {
    int id;
    uint16_t RunParamsRecord::*field;
    const char* name;  // as the form labels it
};

struct ThresholdField {
    int id;
    int16_t RunParamsRecord::*field;
    const char* name;
    bool hysteresis;
};

// A check box, or a list whose index is the record's byte.
struct CheckField {
    int id;
    uint8_t RunParamsRecord::*field;
    const char* name;
};

struct AddressField {
    int id;
    const char* name;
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
