#pragma once
// The one place where the form's text (UTF-8) meets the terminal's text (GBK, code page 936).

#include <optional>
#include <string>
#include <string_view>

// nullopt when a character has no GBK form.
std::optional<std::string> Utf8ToGbk(std::string_view utf8);
// Bytes that are not valid GBK come out as U+FFFD.
std::string GbkToUtf8(std::string_view gbk);
