// Starting and stopping the link worker, the same on every platform; the loop and its wait are in
// link_worker_posix.cpp and link_worker_win32.cpp.

#include <atomic>
#include <thread>

#include "link/link_engine.h"
#include "serial/serial_port.h"

namespace {

std::atomic<bool> g_workerStop{false};
std::thread g_workerThread;
CSerialPort* g_workerPort = nullptr;

}  // namespace

void LinkWorkerStart(CSerialPort* port) {
    if (g_workerThread.joinable()) {
        return;
    }
    g_workerStop.store(false);
    g_workerPort = port;
    // Bits set while the port was closed go out as soon as it opens.
    port->SetOpenCloseListener(LinkWorkerWake);
    g_workerThread = std::thread(LinkWorker, port);
}

void LinkWorkerRequestStop() {
    g_workerStop.store(true);
    LinkWorkerWake();
}

bool LinkWorkerStopRequested() {
    return g_workerStop.load();
}

void LinkWorkerStop() {
    LinkWorkerRequestStop();
    if (g_workerThread.joinable()) {
        g_workerThread.join();
    }
    if (g_workerPort != nullptr) {
        g_workerPort->SetOpenCloseListener(nullptr);
        g_workerPort = nullptr;
    }
    // Only a stop in progress holds frames back; the engine may still be stepped by hand.
    g_workerStop.store(false);
}
