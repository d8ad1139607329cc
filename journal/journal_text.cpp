/*
 * Turns a journal failure into a message for people. Each fault picks its own message, and all but
 * the password fault pass the error's own text along.
 */
#include "journal/journal_text.h"

#include "messages/messages.h"

namespace cli {

std::string DescribeJournalError(const JournalError& error) {
    switch (error.Fault()) {
        case JournalFault::kOpen:
            return Say(msg::kJournalOpen, {error.what()});
        case JournalFault::kPassword:
            return Say(msg::kJournalPassword);
        case JournalFault::kHeld:
            return Say(msg::kJournalHeld, {error.what()});
        case JournalFault::kSameId:
            return Say(msg::kJournalSameId, {error.what()});
        case JournalFault::kLost:
            return Say(msg::kJournalGone, {error.what()});
        case JournalFault::kNotJournal:
            return Say(msg::kNotAJournal, {error.what()});
        // A query fault, and any fault value no case names, falls through to the general query
        // message below the switch.
        case JournalFault::kQuery:
            break;
    }
    return Say(msg::kJournalQuery, {error.what()});
}

}  // namespace cli
