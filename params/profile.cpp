// What a profile holds, and how its keys are named, labelled and written.
#include "params/profile.h"

#include <algorithm>

#include "params/check_messages.h"
#include "params/profile_fields.h"

namespace profile {

using detail::Field;
using detail::Fields;

// False for an empty profile; only keys of the given set count.
bool Profile::Holds(Set set) const {
    return std::any_of(Fields().begin(), Fields().end(),
                       [&](const Field& f) { return f.set == set && values.count(f.key) != 0; });
}

// Fields of other sets pass vacuously, so only the given set's keys must be present.
bool Profile::Complete(Set set) const {
    return std::all_of(Fields().begin(), Fields().end(),
                       [&](const Field& f) { return f.set != set || values.count(f.key) != 0; });
}

namespace {

std::vector<std::string> KeysIn(Set set) {
    std::vector<std::string> keys;
    for (const Field& f : Fields()) {
        if (f.set == set) {
            keys.emplace_back(f.key);
        }
    }
    return keys;
}

}  // namespace

// Both lists are built once, on first use, by function-local statics whose initialisation is
// thread-safe.
const std::vector<std::string>& KeysOf(Set set) {
    static const std::vector<std::string> network = KeysIn(Set::Network);
    static const std::vector<std::string> running = KeysIn(Set::Running);
    return set == Set::Network ? network : running;
}

// An unknown key comes back unchanged, so a caller always has something to show.
std::string LabelOf(const std::string& key) {
    const Field* f = detail::FieldOf(key);
    return f != nullptr ? SayCheck(f->label) : key;
}

// A key not in the field table gives an empty, unquoted Scalar.
Scalar ScalarOf(const std::string& key, const Value& value) {
    const Field* f = detail::FieldOf(key);
    return f != nullptr ? f->kind->written(*f, value) : Scalar{};
}

std::string Error::Text() const {
    std::string text = file;
    if (line > 0) {
        text += ":" + std::to_string(line);
    }
    text += ": ";
    if (!key.empty()) {
        text += key + ": ";
    }
    return text + message;
}

}  // namespace profile
