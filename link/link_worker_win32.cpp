// The link worker on Windows: a receive step and a transmit step every 10 ms. A wake-up cuts the
// wait short, so a stop is prompt.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "link/link_engine.h"

namespace {

constexpr unsigned LINK_CYCLE_MS = 10;

std::mutex g_wakeMutex;
std::condition_variable g_wakeCondition;
bool g_woken = false;
std::atomic<uint64_t> g_waits{0};

}  // namespace

void LinkWorker(CSerialPort* port) {
    while (!LinkWorkerStopRequested()) {
        LinkStep(2, port);
        LinkStep(3, port);
        // The lock guards only the wait: the steps above call into the window and must not hold it.
        std::unique_lock lock(g_wakeMutex);
        g_wakeCondition.wait_for(lock, std::chrono::milliseconds(LINK_CYCLE_MS),
                                 [] { return g_woken || LinkWorkerStopRequested(); });
        g_woken = false;
        g_waits.fetch_add(1);
    }
}

void LinkWorkerWake() {
    {
        // Set under the lock so the worker cannot miss it between its test and its wait.
        std::lock_guard lock(g_wakeMutex);
        g_woken = true;
    }
    g_wakeCondition.notify_all();
}

uint64_t LinkWorkerWaits() {
    return g_waits.load();
}
