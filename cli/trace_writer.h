#pragma once
// --trace FILE: the link's trace records, formatted on a thread of their own and appended to the
// file one whole line per write, so several processes can share one file.

#include <atomic>
#include <string>
#include <thread>

#include "link/trace.h"

namespace cli {

class TraceWriter {
public:
    // prefix: put before every line ("COM3 " in apply); empty for none.
    TraceWriter(const std::string& path, std::string prefix);
    ~TraceWriter();  // uninstalls the sink, then writes what is left
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    bool IsOpen() const { return m_fd >= 0; }

private:
    void Drain(bool wait);
    void Write(const TraceRecord& record);

    // Per OS: the file opened for appending (-1 when it cannot be), one whole line written at the
    // end of the file, and closing.
    static int OpenAppending(const std::string& path);
    static void WriteLine(int fd, const std::string& line);
    static void Close(int fd);

    int m_fd = -1;
    std::string m_prefix;
    TraceQueue m_queue;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace cli
