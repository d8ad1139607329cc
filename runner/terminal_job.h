#pragma once
// One terminal's steps, the same for `read`, `write`, `work-mode` and each terminal of `apply`: open,
// connect (ready and configuration mode), read both sets, overlay the profile, write the sets
// whose bytes change, read both back and compare the bytes. It stops at the first failure.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/trace.h"
#include "params/profile.h"
#include "runner/result.h"

namespace cli {

enum class JobKind { Read, Write, WorkMode };

// The station's side of a terminal's write: it gives the address, and learns how far that address
// got. Verifying or giving it back is the station's, after the job, from JobOutput::matched.
class AddressLease {
public:
    virtual ~AddressLease() = default;
    // Once both sets are read, before any download: given the address the terminal holds, the one
    // to write into the running set, or nullopt with `why` set when this terminal gets none
    // (result not_ready, nothing sent).
    virtual std::optional<uint32_t> Take(uint32_t held, std::string& why) = 0;
    // The running-set download carrying it was written to the port (on the link's worker): from
    // here on the terminal may hold the address, whatever the exchange's outcome.
    virtual void Sent() = 0;
    // The terminal acknowledged that download, or its running set needed no download.
    virtual void Stored() = 0;
};

struct JobOptions {
    JobKind kind = JobKind::Write;
    std::string port;  // as given: COM<n>, a device path or a /dev/serial/by-id/ name
    const profile::Profile* profile = nullptr;  // Write
    bool dryRun = false;
    bool verify = true;
    bool workModeAfter = false;  // apply --work-mode: only after a result of 0
    unsigned timeoutMs = 10000;
    TraceQueue* trace = nullptr;  // where the link's records go, named by the port; nullptr: no trace
    // Set by the first Ctrl+C: the exchange in flight finishes, no further step starts.
    const std::atomic<bool>* interrupted = nullptr;
    // Set by a second Ctrl+C in apply: the wait in flight ends at once.
    const std::atomic<bool>* abandoned = nullptr;
    std::function<void(Step step)> onStep;
    std::function<void(const std::string& address)> onAddress;  // once read, before any download
    // Write: the differences between the terminal and the overlaid records, before any download.
    std::function<void(const std::vector<profile::Difference>&)> onPlan;

    // The station's terminals. A terminal that answers connect but not yet as ready and in
    // configuration mode is asked again every second until this much time has passed.
    unsigned readyWaitMs = 0;
    // Set when the terminal's port went away: the wait for it ends at once and no further step
    // starts.
    const std::atomic<bool>* unplugged = nullptr;
    // The station's address for this terminal (Write), and what becomes of it; nullptr: the
    // terminal keeps the address it holds, or the profile's.
    AddressLease* lease = nullptr;
};

struct JobOutput {
    TerminalResult result;
    // Write: the terminal was seen to hold every value asked for, by the read-back or, when nothing
    // had to change, by the first read. Whatever followed (working mode) does not undo it.
    bool matched = false;
    std::optional<RunParamsRecord> run;  // as read before writing
    std::optional<NetParamsRecord> net;
};

// Each call has a link of its own, so calls may run side by side on as many threads.
JobOutput RunTerminalJob(const JobOptions& options);

}  // namespace cli
