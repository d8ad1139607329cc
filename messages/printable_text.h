#pragma once
// Strings from outside (port names, watched entries, USB serial numbers a device reports, journal
// rows another station wrote) as a terminal screen, a log line or a text listing may show them: a
// name is data, and an escape sequence inside it must not set the window's title or clear the
// screen when it is printed.

#include <string>
#include <string_view>

namespace cli {

// The text with each control character (C0, DEL, C1) and each byte that is not part of a
// well-formed UTF-8 sequence written as \xNN, lower-case hex; anything else as it is.
// "usb-Evil\x1b]0;pwned\x07" for a name holding ESC ] 0 ; pwned BEL.
std::string PrintableText(std::string_view outside);

}  // namespace cli
