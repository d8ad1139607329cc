#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "cli/trace_writer.h"
#include "params/win32_text.h"

namespace cli {

namespace {

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace

TraceWriter::TraceWriter(const std::string& path, std::string prefix) : m_prefix(std::move(prefix)) {
    // Append-only access: Windows puts each write whole at the end of the file, whoever else
    // appends to it; the children of apply share one trace this way.
    HANDLE file = CreateFileW(win32_text::Widen(path).c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    m_fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_APPEND);
    if (m_fd < 0) {
        CloseHandle(file);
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
    _close(m_fd);  // closes the handle too
}

void TraceWriter::Write(const TraceRecord& record) {
    // One WriteFile per line, never the C runtime's buffering, so lines of several processes do not
    // interleave.
    const std::string line = m_prefix + FormatTraceLine(record) + "\n";
    DWORD written = 0;
    WriteFile(HandleOf(m_fd), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace cli
