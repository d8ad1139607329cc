/*
 * Picks the text in the check language and copies it character by character, replacing each {n}
 * with argument n-1. For example, kOutOfRange with {"port", "1..65535"} gives "port is out of
 * range (1..65535)".
 */
#include "params/check_messages.h"

#include "params/form_text.h"

std::string SayCheck(const CheckText& text, std::initializer_list<std::string_view> arguments) {
    const std::string_view chosen = CurrentCheckLanguage() == CheckLanguage::English ? text.en : text.zh;
    std::string out;
    for (size_t i = 0; i < chosen.size(); ++i) {
        // {1} .. {9} stands for an argument; any other brace is the text's own.
        const bool placeholder = chosen[i] == '{' && i + 2 < chosen.size() && chosen[i + 1] >= '1' &&
                                 chosen[i + 1] <= '9' && chosen[i + 2] == '}';
        if (!placeholder) {
            out += chosen[i];
            continue;
        }
        const size_t n = static_cast<size_t>(chosen[i + 1] - '1');
        // A placeholder past the given arguments, such as {3} with two arguments, drops out and
        // leaves nothing.
        if (n < arguments.size()) {
            out += arguments.begin()[n];
        }
        // Skips the digit and the closing brace; the loop's own increment then moves past them.
        i += 2;
    }
    return out;
}
