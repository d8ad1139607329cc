/*
 * Gives TraceWriter its POSIX file handling: open creates the file if needed and appends, and each
 * record becomes one write of prefix, formatted line and newline, repeated only while interrupted
 * by a signal. The sink is installed after the file opens and removed before the join and final
 * drain.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "cli/trace_writer.h"

namespace cli {

TraceWriter::TraceWriter(const std::string& path, std::string prefix) : m_prefix(std::move(prefix)) {
    // O_APPEND: each line lands whole at the end, whoever else appends to the file.
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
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
    SetTraceSink(nullptr);
    m_stop.store(true);
    m_thread.join();
    Drain(false);
    ::close(m_fd);
}

void TraceWriter::Write(const TraceRecord& record) {
    const std::string line = m_prefix + FormatTraceLine(record) + "\n";
    ssize_t n = 0;
    do {
        n = ::write(m_fd, line.data(), line.size());
    } while (n < 0 && errno == EINTR);
}

}  // namespace cli
