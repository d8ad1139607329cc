#pragma once
// The network record's fields: where each sits in the payload, which control shows it and how the
// form labels it, in Chinese and English. The payload codec, the form's checks and profiles all
// walk these tables, so a field's id and labels are written here only.

#include <cstddef>
#include <cstdint>

#include "params/check_messages.h"
#include "params/net_params.h"

namespace net_fields {

struct TextField {
    int id;
    size_t offset;
    size_t width;
    char* (*text)(NetParamsRecord&);
    CheckText name;  // as the form labels it, and in English
};

struct AddressField {
    int id;
    size_t offset;
    uint8_t (NetParamsRecord::*address)[4];
    CheckText name;
};

// A list whose index is the record's byte.
struct ChoiceField {
    int id;
    CheckText name;
};

// In payload order.
extern const TextField kTextFields[4];
extern const ChoiceField kIpMode;
extern const AddressField kAddressFields[3];

}  // namespace net_fields
