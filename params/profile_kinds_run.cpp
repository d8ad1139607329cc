// The operations of the running set's kinds: the address, intervals, the record mode, check boxes
// and tenths. Their values come from the record that RunRecordFromForm builds, so the form's own
// checks and conversions stand once.
#include <cmath>
#include <sstream>

#include "params/check_messages.h"
#include "params/form_text.h"
#include "params/profile_fields.h"

namespace profile::detail {

namespace {

// The shared refusal for kinds whose file value must be an integer, which are the intervals and
// the record mode.
Reading MustBeInteger() {
    return Refuse(SayCheck(check_msg::kMustBeInteger));
}

// ---- The terminal address: 8 hexadecimal digits on the form and in the file ---------------------

Taken AddressFromRecords(const Field&, const RunParamsRecord& run, const NetParamsRecord&) {
    // The address is widened into int64_t, the Value alternative this kind uses. AddressToRecords,
    // AddressToForm and AddressWritten narrow it back to uint32_t.
    return Take(int64_t{run.terminalAddress});
}

// Taking a value from the form means taking it from the run record that RunRecordFromForm built,
// so the form's own parsing decides the value. The empty NetParamsRecord only fills the unused
// parameter.
Taken AddressFromForm(const Field& f, win::Window&, const RunParamsRecord& run) {
    return AddressFromRecords(f, run, NetParamsRecord{});
}

void AddressToForm(const Field& f, const Value& v, win::Window& form) {
    form.SetText(f.id, FormatAddress(static_cast<uint32_t>(std::get<int64_t>(v))));
}

void AddressToRecords(const Field&, const Value& v, RunParamsRecord& run, NetParamsRecord&) {
    run.terminalAddress = static_cast<uint32_t>(std::get<int64_t>(v));
}

std::string AddressShown(const Field&, const RunParamsRecord& run, const NetParamsRecord&) {
    return FormatAddress(run.terminalAddress);
}

// The raw value is the decimal number rather than the hex text, and kAddress marks it as no bytes.
std::string AddressRaw(const Field&, const RunParamsRecord& run, const NetParamsRecord&) {
    return std::to_string(run.terminalAddress);
}

// AddressProblem both checks the text and fills address. The address is used only when the problem
// comes back empty.
Reading AddressRead(const Field&, const FileValue& given) {
    const auto* text = std::get_if<std::string>(&given);
    if (text == nullptr) {
        return MustBeString();
    }
    uint32_t address = 0;
    if (std::string problem = AddressProblem(*text, &address); !problem.empty()) {
        return Refuse(problem);
    }
    return Accept(int64_t{address});
}

Scalar AddressWritten(const Field&, const Value& v) {
    return Scalar{FormatAddress(static_cast<uint32_t>(std::get<int64_t>(v))), true};
}

// ---- Intervals: 16-bit unsigned -------------------------------------------------------------------

Taken IntervalFromRecords(const Field& f, const RunParamsRecord& run, const NetParamsRecord&) {
    // u16 is set only by the Interval builder, so this kind belongs to Fields built that way.
    return Take(int64_t{run.*f.u16});
}

// Like the address, this reads RunRecordFromForm's record rather than the control.
Taken IntervalFromForm(const Field& f, win::Window&, const RunParamsRecord& run) {
    return IntervalFromRecords(f, run, NetParamsRecord{});
}

// Only kInterval uses this to put a value on the form. The record mode selects a list entry
// instead.
void NumberToForm(const Field& f, const Value& v, win::Window& form) {
    form.SetText(f.id, std::to_string(std::get<int64_t>(v)));
}

// The cast keeps the low 16 bits, so 65536 would become 0. IntervalRead passes only what
// IntervalProblem accepts.
void IntervalToRecords(const Field& f, const Value& v, RunParamsRecord& run, NetParamsRecord&) {
    run.*f.u16 = static_cast<uint16_t>(std::get<int64_t>(v));
}

std::string IntervalShown(const Field& f, const RunParamsRecord& run, const NetParamsRecord&) {
    return std::to_string(run.*f.u16);
}

// Only the file's integer alternative counts. A double such as 30.0 is refused as not an integer.
Reading IntervalRead(const Field& f, const FileValue& given) {
    const auto* number = std::get_if<int64_t>(&given);
    if (number == nullptr) {
        return MustBeInteger();
    }
    if (std::string problem = IntervalProblem(f.id, *number); !problem.empty()) {
        return Refuse(problem);
    }
    return Accept(*number);
}

Scalar NumberWritten(const Field&, const Value& v) {
    return Scalar{std::to_string(std::get<int64_t>(v)), false};
}

// ---- The record mode: a list index ----------------------------------------------------------------

Taken RecordModeFromForm(const Field& f, win::Window& form, const RunParamsRecord&) {
    // A list with no selection, or with an entry beyond the four modes, gives a note instead of a
    // value.
    int index = form.GetCurSel(f.id);
    if (index < 0 || index >= kRecordModes) {
        return Note("the form shows no entry");
    }
    return Take(int64_t{index});
}

void RecordModeToForm(const Field& f, const Value& v, win::Window& form) {
    form.SetCurSel(f.id, static_cast<int>(std::get<int64_t>(v)));
}

Taken RecordModeFromRecords(const Field& f, const RunParamsRecord& run, const NetParamsRecord&) {
    // A byte of 4 or more becomes a note, for example "the terminal holds 7, which is not a list
    // entry".
    if (run.*f.u8 >= kRecordModes) {
        return Note("the terminal holds " + std::to_string(run.*f.u8) + ", which is not a list entry");
    }
    return Take(int64_t{run.*f.u8});
}

void RecordModeToRecords(const Field& f, const Value& v, RunParamsRecord& run, NetParamsRecord&) {
    run.*f.u8 = static_cast<uint8_t>(std::get<int64_t>(v));
}

std::string RecordModeShown(const Field& f, const RunParamsRecord& run, const NetParamsRecord&) {
    // An out-of-range byte is shown as its number, so a difference still has something to show.
    return run.*f.u8 < kRecordModes ? RecordModeText(run.*f.u8) : std::to_string(run.*f.u8);
}

// Shared by the record mode and the check boxes, which both keep one byte behind u8.
std::string ByteRaw(const Field& f, const RunParamsRecord& run, const NetParamsRecord&) {
    return std::to_string(run.*f.u8);
}

Reading RecordModeRead(const Field&, const FileValue& given) {
    const auto* number = std::get_if<int64_t>(&given);
    if (number == nullptr) {
        return MustBeInteger();
    }
    // Refuses -1 and 4 alike, because only indexes 0..3 name list entries.
    if (*number < 0 || *number >= kRecordModes) {
        return Refuse(SayCheck(check_msg::kNotListEntry, {std::to_string(*number)}));
    }
    return Accept(*number);
}

// ---- Check boxes: 0 or 1 in the record, true or false in the file ------------------------------

Taken FlagFromForm(const Field& f, win::Window&, const RunParamsRecord& run) {
    // Reads the run record rather than the check box, and any nonzero byte counts as checked.
    return Take(run.*f.u8 != 0);
}

void FlagToForm(const Field& f, const Value& v, win::Window& form) {
    form.SetCheck(f.id, std::get<bool>(v) ? 1 : 0);
}

Taken FlagFromRecords(const Field& f, const RunParamsRecord& run, const NetParamsRecord&) {
    // Taking from the records is stricter than FlagShown and the form path. A byte of 2 or more
    // becomes a note rather than true.
    if (run.*f.u8 > 1) {
        return Note("the terminal holds " + std::to_string(run.*f.u8) +
                    ", which is neither 0 (off) nor 1 (on)");
    }
    return Take(run.*f.u8 == 1);
}

void FlagToRecords(const Field& f, const Value& v, RunParamsRecord& run, NetParamsRecord&) {
    // Always writes 0 or 1, whatever byte was there before.
    run.*f.u8 = std::get<bool>(v) ? 1 : 0;
}

std::string FlagShown(const Field& f, const RunParamsRecord& run, const NetParamsRecord&) {
    return run.*f.u8 != 0 ? "是" : "否";
}

// Only a boolean is accepted, so the integers 0 and 1 in a file are refused.
Reading FlagRead(const Field&, const FileValue& given) {
    const auto* flag = std::get_if<bool>(&given);
    if (flag == nullptr) {
        return Refuse(SayCheck(check_msg::kMustBeFlag));
    }
    return Accept(*flag);
}

Scalar FlagWritten(const Field&, const Value& v) {
    return Scalar{std::get<bool>(v) ? "true" : "false", false};
}

// ---- Tenths: 16-bit signed on the wire, one decimal on the form and in the file ------------------

Taken TenthsFromRecords(const Field& f, const RunParamsRecord& run, const NetParamsRecord&) {
    // The signed value is sign-extended, so a stored -5 stays -5 tenths.
    return Take(int64_t{run.*f.s16});
}

Taken TenthsFromForm(const Field& f, win::Window&, const RunParamsRecord& run) {
    return TenthsFromRecords(f, run, NetParamsRecord{});
}

void TenthsToForm(const Field& f, const Value& v, win::Window& form) {
    form.SetText(f.id, FormatTenths(static_cast<int16_t>(std::get<int64_t>(v))));
}

void TenthsToRecords(const Field& f, const Value& v, RunParamsRecord& run, NetParamsRecord&) {
    // The cast keeps the low 16 bits. ReadTenths passes only what TenthsProblem accepts.
    run.*f.s16 = static_cast<int16_t>(std::get<int64_t>(v));
}

std::string TenthsShown(const Field& f, const RunParamsRecord& run, const NetParamsRecord&) {
    return FormatTenths(run.*f.s16);
}

std::string TenthsRaw(const Field& f, const RunParamsRecord& run, const NetParamsRecord&) {
    return std::to_string(run.*f.s16);
}

// A number with at most one decimal (an integer counts), then the form's range check. A
// hysteresis the form would clamp to 0 is refused in a file, which says exactly what it sends.
Reading ReadTenths(const Field& f, const FileValue& given, bool hysteresis) {
    // For example, 12.3 gives tenths of about 123.0, which rounds to 123 and is accepted as 123.
    // 12.34 gives 123.4, which is 0.4 from 123 and is refused. The integer 5 becomes 50.
    double value = 0;
    if (const auto* number = std::get_if<double>(&given)) {
        value = *number;
    } else if (const auto* whole = std::get_if<int64_t>(&given)) {
        value = static_cast<double>(*whole);
    } else {
        return Refuse(SayCheck(check_msg::kMustBeNumber));
    }
    std::ostringstream shown;
    // Default stream formatting keeps six significant digits. This text is used only to quote the
    // value in messages.
    shown << value;
    const double tenths = value * 10.0;
    const double rounded = std::round(tenths);
    // The isfinite test is needed because infinity minus its rounding is NaN, and NaN fails the >
    // 1e-6 comparison, so it would otherwise pass.
    if (!std::isfinite(value) || std::fabs(tenths - rounded) > 1e-6) {
        return Refuse(SayCheck(check_msg::kNotOneDecimal, {shown.str()}));
    }
    // -0.0 rounds to -0.0, which is not below 0, so it is accepted as 0.
    if (hysteresis && rounded < 0) {
        return Refuse(SayCheck(check_msg::kNegativeHysteresis, {shown.str()}));
    }
    // The range check gets the value in tenths, not the number as the file wrote it.
    if (std::string problem = TenthsProblem(f.id, rounded); !problem.empty()) {
        return Refuse(problem);
    }
    // rounded is already integral, so the conversion is exact.
    return Accept(static_cast<int64_t>(rounded));
}

Reading TenthsRead(const Field& f, const FileValue& given) {
    return ReadTenths(f, given, false);
}

// Written back through FormatTenths, so a stored 123 returns to the file with one decimal.
Scalar TenthsWritten(const Field&, const Value& v) {
    return Scalar{FormatTenths(static_cast<int16_t>(std::get<int64_t>(v))), false};
}

// ---- Hysteresis: tenths that are never negative in a profile -----------------------------------

Taken HysteresisFromRecords(const Field& f, const RunParamsRecord& run, const NetParamsRecord& net) {
    // A negative stored hysteresis becomes a note quoting its formatted value. Anything else is
    // taken as plain tenths.
    if (run.*f.s16 < 0) {
        return Note("the terminal holds " + FormatTenths(run.*f.s16) + ", below 0");
    }
    return TenthsFromRecords(f, run, net);
}

Reading HysteresisRead(const Field& f, const FileValue& given) {
    return ReadTenths(f, given, true);
}

}  // namespace

// The address's raw value is a number, so differences never show it in hex.
const KindOps kAddress = {
    .fromForm = AddressFromForm,
    .toForm = AddressToForm,
    .fromRecords = AddressFromRecords,
    .toRecords = AddressToRecords,
    .shown = AddressShown,
    .raw = AddressRaw,
    .rawIsBytes = false,
    .read = AddressRead,
    .written = AddressWritten,
};

// IntervalShown serves as both shown and raw, because an interval's decimal text is also its raw
// value.
const KindOps kInterval = {
    .fromForm = IntervalFromForm,
    .toForm = NumberToForm,
    .fromRecords = IntervalFromRecords,
    .toRecords = IntervalToRecords,
    .shown = IntervalShown,
    .raw = IntervalShown,
    .rawIsBytes = false,
    .read = IntervalRead,
    .written = NumberWritten,
};

// NumberWritten puts the list index in the file, which matches what RecordModeRead accepts.
const KindOps kRecordMode = {
    .fromForm = RecordModeFromForm,
    .toForm = RecordModeToForm,
    .fromRecords = RecordModeFromRecords,
    .toRecords = RecordModeToRecords,
    .shown = RecordModeShown,
    .raw = ByteRaw,
    .rawIsBytes = false,
    .read = RecordModeRead,
    .written = NumberWritten,
};

// Each check box row reads and writes its byte through u8.
const KindOps kFlag = {
    .fromForm = FlagFromForm,
    .toForm = FlagToForm,
    .fromRecords = FlagFromRecords,
    .toRecords = FlagToRecords,
    .shown = FlagShown,
    .raw = ByteRaw,
    .rawIsBytes = false,
    .read = FlagRead,
    .written = FlagWritten,
};

// Plain tenths accept any sign that TenthsProblem allows.
const KindOps kTenths = {
    .fromForm = TenthsFromForm,
    .toForm = TenthsToForm,
    .fromRecords = TenthsFromRecords,
    .toRecords = TenthsToRecords,
    .shown = TenthsShown,
    .raw = TenthsRaw,
    .rawIsBytes = false,
    .read = TenthsRead,
    .written = TenthsWritten,
};

// Differs from kTenths only in fromRecords and read. The form, the record writes and the file
// output are shared with it.
const KindOps kHysteresis = {
    .fromForm = TenthsFromForm,
    .toForm = TenthsToForm,
    .fromRecords = HysteresisFromRecords,
    .toRecords = TenthsToRecords,
    .shown = TenthsShown,
    .raw = TenthsRaw,
    .rawIsBytes = false,
    .read = HysteresisRead,
    .written = TenthsWritten,
};

}  // namespace profile::detail
