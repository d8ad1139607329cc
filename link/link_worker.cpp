#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "link/link_engine.h"

namespace {

std::mutex g_workerMutex;
std::condition_variable g_workerWake;
std::atomic<bool> g_workerStop{false};
std::thread g_workerThread;

}  // namespace

void LinkWorker(CSerialPort* port) {
    while (!g_workerStop.load()) {
        LinkStep(2, port);
        LinkStep(3, port);
        // The lock guards only the wait: the steps above call into the window and must not hold it.
        std::unique_lock lock(g_workerMutex);
        g_workerWake.wait_for(lock, std::chrono::milliseconds(LINK_CYCLE_MS),
                              [] { return g_workerStop.load(); });
    }
}

void LinkWorkerStart(CSerialPort* port) {
    if (g_workerThread.joinable()) {
        return;
    }
    g_workerStop.store(false);
    g_workerThread = std::thread(LinkWorker, port);
}

void LinkWorkerRequestStop() {
    {
        // Set under the lock so the worker cannot miss the wake-up between its test and its wait.
        std::lock_guard lock(g_workerMutex);
        g_workerStop.store(true);
    }
    g_workerWake.notify_all();
}

bool LinkWorkerStopRequested() {
    return g_workerStop.load();
}

void LinkWorkerStop() {
    LinkWorkerRequestStop();
    if (g_workerThread.joinable()) {
        g_workerThread.join();
    }
    // Only a stop in progress holds frames back; the engine may still be stepped by hand.
    g_workerStop.store(false);
}
