// The writer thread's loop, the same on every platform; opening and writing are per-OS.
#include "cli/trace_writer.h"

namespace cli {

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

}  // namespace cli
