#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "runner/trace_writer.h"
#include "window/win32_text.h"

namespace cli {

int TraceWriter::OpenAppending(const std::string& path) {
    // Append-only access: Windows puts each write whole at the end of the file, whoever else
    // appends to it; the children of apply share one trace this way.
    HANDLE file = CreateFileW(win32_text::Widen(path).c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_APPEND);
    if (fd < 0) {
        CloseHandle(file);
    }
    return fd;
}

void TraceWriter::WriteLine(int fd, const std::string& line) {
    // One WriteFile per line, never the C runtime's buffering, so lines of several processes do not
    // interleave.
    DWORD written = 0;
    WriteFile(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), line.data(), static_cast<DWORD>(line.size()),
              &written, nullptr);
}

void TraceWriter::Close(int fd) {
    _close(fd);  // closes the handle too
}

}  // namespace cli
