// The writer thread and its loop, the same on every platform; opening and writing are per-OS.
#include "runner/trace_writer.h"

#include "messages/printable_text.h"

namespace cli {

TraceWriter::TraceWriter(const std::string& path, bool portPrefix)
    : m_fd(OpenAppending(path)), m_portPrefix(portPrefix) {
    if (m_fd < 0) {
        return;
    }
    m_thread = std::thread([this] {
        while (!m_stop.load()) {
            Drain(true);
        }
    });
}

TraceWriter::~TraceWriter() {
    if (m_fd < 0) {
        return;
    }
    m_stop.store(true);
    m_thread.join();
    Drain(false);
    Close(m_fd);
}

void TraceWriter::Drain(bool wait) {
    TraceRecord record;
    if (wait) {
        if (m_queue.WaitPop(record, std::chrono::milliseconds(100))) {
            Write(record);
        }
        return;
    }
    while (m_queue.Pop(record)) {
        Write(record);
    }
}

void TraceWriter::Write(const TraceRecord& record) {
    const std::string line = FormatTraceLine(record) + "\n";
    // The port leads the line in a log that people read with cat and less: shown, not obeyed.
    WriteLine(m_fd, m_portPrefix && !record.port.empty() ? PrintableText(record.port) + " " + line : line);
}

}  // namespace cli
