#pragma once
// The journal's failures in the tool's language, for people: the station's screen and the
// journal command say them alike.

#include <string>

#include "journal/journal.h"

namespace cli {

std::string DescribeJournalError(const JournalError& error);

}  // namespace cli
