#pragma once
// The string table: texts that the program names by number (ids in window/resource.h).

#include <string>

// The text of string `id`, or an empty text when the table has no such string.
std::string LoadResString(int id);
