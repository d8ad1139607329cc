// The writer thread and its loop, the same on every platform; opening and writing are per-OS.
#include "cli/trace_writer.h"

namespace cli {

// Without an open file no sink is installed and no thread started, so IsOpen is false and the
// destructor returns at once.
TraceWriter::TraceWriter(const std::string& path, std::string prefix)
    : m_fd(OpenAppending(path)), m_prefix(std::move(prefix)) {
    if (m_fd < 0) {
        return;
    }
    SetTraceSink(&m_queue);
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
    // The sink goes first and the last Drain(false) runs after join, so nothing is queued after
    // the final drain and each record still left is written without waiting.
    SetTraceSink(nullptr);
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
    WriteLine(m_fd, m_prefix + FormatTraceLine(record) + "\n");
}

}  // namespace cli
