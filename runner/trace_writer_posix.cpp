#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "runner/trace_writer.h"

namespace cli {

int TraceWriter::OpenAppending(const std::string& path) {
    // O_APPEND: each line lands whole at the end, whoever else appends to the file.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

void TraceWriter::WriteLine(int fd, const std::string& line) {
    ssize_t n = 0;
    do {
        n = ::write(fd, line.data(), line.size());
    } while (n < 0 && errno == EINTR);
}

void TraceWriter::Close(int fd) {
    ::close(fd);
}

}  // namespace cli
