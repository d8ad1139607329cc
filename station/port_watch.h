#pragma once
// The station's eyes: ports that appear and go away. Linux watches a folder of persistent names
// (/dev/serial/by-id) with inotify; Windows waits on the COM names the serial drivers announce
// (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM), where the folder has no part.
//
// Not thread-safe: one thread asks for events (on Windows, the one that made the watch).

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace cli {

struct PortEvent {
    enum class Kind { Appeared, Gone } kind = Kind::Appeared;
    std::string name;  // the entry's name (a by-id name, COM3)
    std::string port;  // what a terminal job opens: the entry's path, or the COM name
};

// Per OS: whether the watch is on a folder (--watch), as on Linux; Windows watches its COM names.
bool WatchesFolder();

// Per OS: whether `port` (followed through its links) is a character device, as every serial port
// is; anything else in the watched folder is no terminal and is never opened.
bool IsSerialDevice(const std::string& port);

class PortWatch {
public:
    // Ports present now are reported as appeared on the first Next() only with `includePresent`;
    // otherwise they are left alone until they go away and come back. Throws std::runtime_error
    // when the system refuses to watch.
    PortWatch(const std::string& folder, bool includePresent);
    ~PortWatch();
    PortWatch(const PortWatch&) = delete;
    PortWatch& operator=(const PortWatch&) = delete;

    // What changed, waiting at most `wait` for something to.
    std::vector<PortEvent> Next(std::chrono::milliseconds wait);

private:
    struct Os;
    std::unique_ptr<Os> m_os;
    std::string m_folder;
    std::set<std::string> m_known;  // entries present, reported or left alone
    std::vector<PortEvent> m_pending;

    void Seen(std::set<std::string> present, std::vector<PortEvent>& events);
    std::string PortOf(const std::string& name) const;
};

}  // namespace cli
