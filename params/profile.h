#pragma once
// Terminal profiles: a terminal's settings as the form shows them, in a TOML file that a technician
// saves, reviews, reuses and applies to a batch. The console's menus and quorvane-cli are thin
// callers of this module.
//
//   file  --ReadProfileFile-->  Profile  --WriteProfileFile-->  file
//   form  --ProfileFromForm-->  Profile  --LoadIntoForm------>  form
//   records read from the terminal --ProfileFromRecords--> Profile --Overlay--> records to download
//
// A profile holds a value per dotted key ("network.ssid", "running.temperature.upper"); a key it
// does not hold is left alone wherever the profile is applied. Values are checked by the code the
// form's buttons use, plus the file's own rules. Texts are UTF-8 here and GBK in the records.
//
// Threads: none of its own. Functions that take a win::Window follow that interface's rules;
// everything else is plain data and may run on any thread.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "params/net_params.h"
#include "params/run_params.h"
#include "window/window.h"

namespace profile {

inline constexpr int kFormatVersion = 1;
// A full profile is about 1.6 KB; anything near this is not one, and is refused before it is parsed.
inline constexpr size_t kLargestProfile = 64 * 1024;

enum class Set { Network, Running };

// A key's value in the form's terms:
//   bool         upload_stored and the four alarms
//   int64_t      intervals; ip_mode and record_mode as list indexes (ip_mode 0 static, 1 dhcp);
//                the address as a number; temperatures and humidities in tenths
//   std::string  texts, UTF-8
//   IpAddress    local_ip, subnet_mask, gateway
using Value = std::variant<bool, int64_t, std::string, win::IpAddress>;

struct Profile {
    std::map<std::string, Value> values;  // by dotted key
    // Values the terminal or the form holds that no key can carry (a record mode of 9, an alarm
    // byte of 2, text bytes that are not GBK): dotted key -> why. The writer puts a comment line in
    // place of the key, so applying the file leaves such a value alone.
    std::map<std::string, std::string> notes;

    bool Holds(Set set) const;     // at least one key of the set
    bool Complete(Set set) const;  // every key of the set, password and address included
};

// A value as a file writes it: the text of a string, which the file's own format quotes and
// escapes, or a number or true/false exactly as it stands.
struct Scalar {
    std::string text;
    bool quoted = false;
};
// The value of a key in the profile file, and in quorvane-cli's JSON, which writes it alike.
Scalar ScalarOf(const std::string& key, const Value& value);

// Every key of a set in the file's order ("network.target_host", ...).
const std::vector<std::string>& KeysOf(Set set);
// The label the form shows for a key, in the check language ("温度上限", "temperature upper
// limit"); the key itself for one it does not know.
std::string LabelOf(const std::string& key);

// ---- Files -----------------------------------------------------------------------------------

struct Error {
    std::string file;
    int line = 0;     // 1-based; 0 when the fault has no line (the file could not be read)
    std::string key;  // dotted; empty when the fault is not about a key
    std::string message;

    // "profile.toml:12: running.temperature.upper: 25.55 has more than one decimal"
    std::string Text() const;
};

struct LoadResult {
    std::optional<Profile> profile;  // set only when there is no error
    std::vector<Error> errors;       // every fault found, in file order
};

// Reads and checks a profile file. `fileName` names the file in the errors of ParseProfile. A text
// larger than kLargestProfile, or nesting deeper than any profile does, is refused before toml++
// sees it, so no file can exhaust the stack or the memory of the program reading it.
LoadResult ReadProfileFile(const std::string& path);
LoadResult ParseProfile(std::string_view text, const std::string& fileName);

// The file's text: fixed key order with the explanatory comments, strings escaped by toml++,
// decimals with one decimal, a comment line in place of each noted key.
std::string FormatProfile(const Profile& profile);

// Writes FormatProfile through a temporary file in the same folder (mode 0600 when the profile
// holds the password, 0644 otherwise, before any byte is written) renamed over `path`, so a crash
// never leaves half a file and an old file never keeps a password readable. False with `error`
// set when the file could not be written; the target is then untouched.
bool WriteProfileFile(const std::string& path, const Profile& profile, std::string& error);

// ---- The form -----------------------------------------------------------------------------------

// The answers to the two questions of a save; both default to no.
struct SaveChoices {
    bool withPassword = false;
    bool withAddress = false;
};

// Runs the checks a download would run (buttons 1041 and 1046, warning boxes and all) and, when the
// form passes, returns it as a profile holding every key except those the choices leave out.
// nullopt when the form was refused.
std::optional<Profile> ProfileFromForm(win::Window& form, const SaveChoices& choices);

enum class FormLoad {
    Loaded,
    ReadNetworkFirst,  // a partial [network] over a network set not read since the port was opened
    ReadRunningFirst,  // likewise for [running]
};

// Loads the profile's values into the form and sends nothing. A set the profile holds completely
// loads at any time; a partial one only when `networkRead` / `runningRead` says the set was read
// from the terminal since the port was opened. When a set may not load, nothing changes at all and
// the result says which set to read first (the caller shows ReadFirstText).
FormLoad LoadIntoForm(win::Window& form, const Profile& profile, bool networkRead, bool runningRead);
// The box text for a refused load: "请先读取网络参数..." / "请先读取运行参数...".
std::string ReadFirstText(FormLoad result);

// ---- The parameter records -------------------------------------------------------------------------

// The records as read from the terminal, as a profile. Values a key cannot carry become notes.
// `run` or `net` may be null when that set was not read.
Profile ProfileFromRecords(const RunParamsRecord* run, const NetParamsRecord* net,
                           const SaveChoices& choices);

// Lays the profile's keys over records read from the terminal. Every byte that no key names stays
// as it was (texts are written exactly as the profile holds them, untrimmed: GBK, zero-padded to
// the width; a text equal to the one the record holds keeps the record's bytes).
// The profile must have passed its checks (ReadProfileFile or ProfileFromForm).
void Overlay(const Profile& profile, RunParamsRecord& run);
void Overlay(const Profile& profile, NetParamsRecord& net);

// The payload bytes are the same (texts compared over their whole width).
bool SameBytes(const RunParamsRecord& a, const RunParamsRecord& b);
bool SameBytes(const NetParamsRecord& a, const NetParamsRecord& b);

// One field whose bytes differ between two record sets. Values are shown as the form would show
// them; the password is never shown (both values read kHiddenValue).
struct Difference {
    std::string key;    // "running.temperature.upper"
    std::string label;  // "温度上限"
    std::string one;    // value in the first record
    std::string other;  // value in the second record
};
inline constexpr const char* kHiddenValue = "******";

// Field by field in the file's key order; empty when the payloads are the same.
std::vector<Difference> Differences(const RunParamsRecord& one, const RunParamsRecord& other);
std::vector<Difference> Differences(const NetParamsRecord& one, const NetParamsRecord& other);

}  // namespace profile
