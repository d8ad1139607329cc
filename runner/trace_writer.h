#pragma once
// --trace FILE: the trace records of any number of links, formatted on a thread of their own and
// appended to the file one whole line per write, so lines of different terminals never interleave
// within a line and several processes can share one file.

#include <atomic>
#include <string>
#include <thread>

#include "link/trace.h"

namespace cli {

class TraceWriter {
public:
    // portPrefix: every line starts with its record's port and a blank (apply, station).
    TraceWriter(const std::string& path, bool portPrefix);
    ~TraceWriter();  // writes what is left; every link must have let go of Sink() before
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // What the links report to; nullptr when the file could not be opened.
    TraceQueue* Sink() { return m_fd >= 0 ? &m_queue : nullptr; }

private:
    // Room for every terminal of a large batch to be a burst ahead of the file.
    static constexpr size_t kQueueRecords = 16384;

    void Drain(bool wait);
    void Write(const TraceRecord& record);

    // Per OS: the file opened for appending (-1 when it cannot be), one whole line written at the
    // end of the file, and closing.
    static int OpenAppending(const std::string& path);
    static void WriteLine(int fd, const std::string& line);
    static void Close(int fd);

    int m_fd = -1;
    bool m_portPrefix;
    TraceQueue m_queue{kQueueRecords};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace cli
