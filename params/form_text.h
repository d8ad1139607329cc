#pragma once
// Conversions between the form's texts (UTF-8) and the parameter values, without the window.
//
// Numbers are decimal, read like strtol/strtod read a decimal number in the "C" locale (leading
// white space, optional sign, the leading numeric part; no number gives 0), whatever locale the
// process runs in: the terminal's values always use a decimal point. Hexadecimal forms read as 0.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Without leading and trailing space, tab, CR, LF, VT and FF.
std::string_view TrimBlanks(std::string_view text);

// The leading decimal integer; saturates at the limits of int64_t.
int64_t ParseLeadingInteger(std::string_view text);
// The leading decimal floating-point number; overflow gives an infinity, NaN gives 0.0.
double ParseLeadingNumber(std::string_view text);

// An interval in seconds or minutes fits 0..65535.
bool IntervalInRange(int64_t value);
// A temperature or humidity in tenths: the number times ten, truncated toward zero. A hysteresis
// below zero becomes 0. May lie outside any range, infinities included.
double TenthsOfText(std::string_view text, bool hysteresis);
// Tenths fit -32768..32767, a hysteresis 0..32767. NaN fits nothing.
bool TenthsInRange(double tenths, bool hysteresis);
// Tenths with one decimal: 255 -> "25.5", -5 -> "-0.5", -32768 -> "-3276.8".
std::string FormatTenths(int16_t tenths);

// Eight lowercase hexadecimal digits, most significant first.
std::string FormatAddress(uint32_t address);

// Alarm limits of the channel dialog, in tenths: temperatures clamped to -400..1200, humidities
// taken by magnitude and capped at 999.
int16_t TempLimitTenths(std::string_view text);
int16_t HumLimitTenths(std::string_view text);

// A network text as it goes on the wire: trimmed, in GBK, at most width bytes, cut only between
// characters. A character that GBK cannot encode ends the text there, so a field never carries
// a substitute or half a character (the form is checked for both before a download is queued).
std::string GbkField(std::string_view utf8, size_t width);

// The language of the texts params/ shows a person (params/check_messages.h). The console always
// speaks Chinese; a program that speaks its user's language (the batch tool) may choose English,
// once, before checking anything.
enum class CheckLanguage { Chinese, English };
void SetCheckLanguage(CheckLanguage language);
CheckLanguage CurrentCheckLanguage();
