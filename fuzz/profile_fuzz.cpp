// The profile reader on arbitrary text: text -> profile -> text -> profile. Whatever the text, the
// reader answers with a profile or with errors that name the file (no crash, no exhausted stack:
// the seeds hold keys, headers and arrays nested far deeper than any profile). A profile it accepts
// is written by our own writer and read again: the second profile must equal the first, and
// writing it again must give the same text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "params/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const profile::LoadResult first = profile::ParseProfile(text, "f.toml");
    FUZZ_CHECK(first.profile.has_value() == first.errors.empty());
    for (const profile::Error& e : first.errors) {
        FUZZ_CHECK(e.file == "f.toml" && !e.message.empty() && e.line >= 0);
    }
    if (!first.profile) {
        return 0;
    }
    const std::string written = profile::FormatProfile(*first.profile);
    const profile::LoadResult second = profile::ParseProfile(written, "f.toml");
    FUZZ_CHECK(second.profile.has_value());
    FUZZ_CHECK(second.profile->values == first.profile->values);
    FUZZ_CHECK(profile::FormatProfile(*second.profile) == written);
    return 0;
}
