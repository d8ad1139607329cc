#pragma once
// The network record's fields: where each sits in the payload, which control shows it and how the
// form labels it. The payload codec, the form's checks and profiles all walk these tables, so a
// field's id and label are written here only.

#include <cstddef>
#include <cstdint>

#include "params/net_params.h"

namespace net_fields {

struct TextField {
    int id;
    size_t offset;
    size_t width;
    char* (*text)(NetParamsRecord&);
    const char* name;  // as the form labels it
};

struct AddressField {
    int id;
    size_t offset;
    uint8_t (NetParamsRecord::*address)[4];
    const char* name;
};

// A list whose index is the record's byte.
struct ChoiceField {
    int id;
    const char* name;
};

// In payload order.
extern const TextField kTextFields[4];
extern const ChoiceField kIpMode;
extern const AddressField kAddressFields[3];

}  // namespace net_fields
