#pragma once
// The liveness mark of a journal in an SQLite file: one station, or one release, holds the file at
// a time, and the system lets go of it when the process ends, however it ends. The holder's id is
// written beside the file (DB.lock, by the file's real path) for readers to see which reservations
// are in flight. Per OS: Linux locks the database file itself, so every name that reaches it meets
// the same lock; Windows holds DB.lock open for itself, since a lock on the database would stop
// SQLite's own reads of it there.

#include <memory>
#include <string>

#include "journal/journal.h"

namespace cli {

class JournalFileHold {
public:
    // A station or a release takes the hold, and a station writes its id; a reader only looks.
    // Throws JournalError: kHeld when another holds the file, kNotJournal for anything but a
    // plain file, kOpen for a file that cannot be opened (or, but for a station, does not exist).
    JournalFileHold(const std::string& path, JournalRole role, const std::string& station);
    ~JournalFileHold();
    JournalFileHold(const JournalFileHold&) = delete;
    JournalFileHold& operator=(const JournalFileHold&) = delete;

    // The station that holds the file: this one, or for a reader the one it found; empty for none.
    const std::string& Holder() const { return m_holder; }
    // A reader found the file held, but could not read by whom.
    bool HeldByUnknown() const { return m_heldByUnknown; }

private:
    struct Os;
    std::unique_ptr<Os> m_os;
    std::string m_holder;
    bool m_heldByUnknown = false;
};

}  // namespace cli
