// Profiles against the parameter records: taken from the records read, laid over them for a
// download, and the differences between two record sets.
#include <cstring>

#include "link/frame.h"
#include "params/profile.h"
#include "params/profile_fields.h"
#include "window/resource.h"

namespace profile {

using detail::Field;
using detail::Fields;

// A field is kept only when the record for its set was given (net for Network fields, run for
// every other set) and SavedWith(choices) accepts it. The set that was not read gets a
// default-constructed record.
Profile ProfileFromRecords(const RunParamsRecord* run, const NetParamsRecord* net,
                           const SaveChoices& choices) {
    // A set that was not read is left out; its operations never look at the stand-in.
    const RunParamsRecord noRun{};
    const NetParamsRecord noNet{};
    Profile p;
    for (const Field& f : Fields()) {
        const bool read = f.set == Set::Network ? net != nullptr : run != nullptr;
        if (read && f.SavedWith(choices)) {
            detail::Keep(p, f, f.kind->fromRecords(f, run ? *run : noRun, net ? *net : noNet));
        }
    }
    return p;
}

namespace {

// Only fields of the given set that have a value in the profile are written. Every other part of
// the records keeps what it held, so an empty profile changes nothing.
void OverlaySet(const Profile& profile, Set set, RunParamsRecord& run, NetParamsRecord& net) {
    for (const Field& f : Fields()) {
        if (auto it = profile.values.find(f.key); f.set == set && it != profile.values.end()) {
            f.kind->toRecords(f, it->second, run, net);
        }
    }
}

}  // namespace

// The network record is local and thrown away, so only the running record the caller passed is
// changed.
void Overlay(const Profile& profile, RunParamsRecord& run) {
    NetParamsRecord untouched{};
    OverlaySet(profile, Set::Running, run, untouched);
}

void Overlay(const Profile& profile, NetParamsRecord& net) {
    RunParamsRecord untouched{};
    OverlaySet(profile, Set::Network, untouched, net);
}

// The records are compared through their encoded payloads, not member by member, so anything the
// encoding leaves out does not count.
bool SameBytes(const RunParamsRecord& a, const RunParamsRecord& b) {
    uint8_t one[RUN_PAYLOAD_SIZE];
    uint8_t other[RUN_PAYLOAD_SIZE];
    RunRecordToPayload(a, one);
    RunRecordToPayload(b, other);
    return std::memcmp(one, other, sizeof one) == 0;
}

bool SameBytes(const NetParamsRecord& a, const NetParamsRecord& b) {
    uint8_t one[NET_PAYLOAD_SIZE];
    uint8_t other[NET_PAYLOAD_SIZE];
    NetRecordToPayload(a, one);
    NetRecordToPayload(b, other);
    return std::memcmp(one, other, sizeof one) == 0;
}

// ---- Differences --------------------------------------------------------------------------------

namespace {

// Writes two lowercase digits per byte, separated by spaces; bytes 0x41 0x7f give "41 7f", and an
// empty string gives an empty one.
std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += kDigits[c >> 4];
        text += kDigits[c & 0xF];
    }
    return text;
}

// What tells two values apart that the form shows alike: the number or the bytes themselves.
std::string Exact(const Field& f, const RunParamsRecord& run, const NetParamsRecord& net) {
    std::string raw = f.kind->raw(f, run, net);
    return f.kind->rawIsBytes ? Hex(raw) : raw;
}

// A field differs when its raw texts differ. Where the shown texts still match, the raw is added
// to both sides: shown "1.0" with raws "100" and "101" becomes "1.0 (100)" and "1.0 (101)". An
// empty shown text takes the raw alone. The router password is always shown hidden on both sides.
std::vector<Difference> Compare(Set set, const RunParamsRecord& run1, const NetParamsRecord& net1,
                                const RunParamsRecord& run2, const NetParamsRecord& net2) {
    std::vector<Difference> out;
    for (const Field& f : Fields()) {
        if (f.set != set || f.kind->raw(f, run1, net1) == f.kind->raw(f, run2, net2)) {
            continue;
        }
        Difference d{f.key, f.label.zh, f.kind->shown(f, run1, net1), f.kind->shown(f, run2, net2)};
        if (f.id == IDC_ROUTER_PASSWORD) {
            d.one = d.other = kHiddenValue;
        } else if (d.one == d.other) {
            d.one += d.one.empty() ? Exact(f, run1, net1) : " (" + Exact(f, run1, net1) + ")";
            d.other += d.other.empty() ? Exact(f, run2, net2) : " (" + Exact(f, run2, net2) + ")";
        }
        out.push_back(std::move(d));
    }
    return out;
}

}  // namespace

// Only Running fields are compared, so the default network records are never judged.
std::vector<Difference> Differences(const RunParamsRecord& one, const RunParamsRecord& other) {
    return Compare(Set::Running, one, NetParamsRecord{}, other, NetParamsRecord{});
}

std::vector<Difference> Differences(const NetParamsRecord& one, const NetParamsRecord& other) {
    return Compare(Set::Network, RunParamsRecord{}, one, RunParamsRecord{}, other);
}

}  // namespace profile
