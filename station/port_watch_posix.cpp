#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "station/port_watch.h"
#include "station/station_addresses.h"

namespace cli {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kEntryEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM;

// udev makes each link under a temporary dot name and renames it into place.
bool Visible(const std::string& name) {
    return !name.empty() && name[0] != '.';
}

std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (Visible(name)) {
            names.insert(name);
        }
    }
    return names;
}

// Absolute, without a trailing separator, so that its last part names it.
std::string AbsoluteFolder(const std::string& folder) {
    fs::path path = fs::absolute(folder).lexically_normal();
    if (path.filename().empty() && path.has_parent_path()) {
        path = path.parent_path();
    }
    return path.string();
}

}  // namespace

// The folder may be absent (udev removes it with the last entry), so its parent is watched too,
// and the folder's watch is set again whenever the folder comes back.
struct PortWatch::Os {
    int fd = -1;
    int folderWatch = -1;
    int parentWatch = -1;
    std::string parent;
    std::string base;
};

// The folder is made absolute once, so each entry's path names the entry itself wherever it is used.
PortWatch::PortWatch(const std::string& folder, bool includePresent)
    : m_os(std::make_unique<Os>()), m_folder(AbsoluteFolder(folder)) {
    const fs::path path(m_folder);
    m_os->base = path.filename().string();
    m_os->parent = path.has_parent_path() ? path.parent_path().string() : ".";
    m_os->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_os->fd < 0) {
        throw std::runtime_error(std::strerror(errno));
    }
    m_os->parentWatch = inotify_add_watch(m_os->fd, m_os->parent.c_str(), kEntryEvents | IN_ONLYDIR);
    m_os->folderWatch = inotify_add_watch(m_os->fd, m_folder.c_str(), kEntryEvents | IN_ONLYDIR);
    m_known = Listing(m_folder);
    if (includePresent) {
        for (const std::string& name : m_known) {
            m_pending.push_back({PortEvent::Kind::Appeared, name, PortOf(name)});
        }
    }
}

PortWatch::~PortWatch() {
    close(m_os->fd);
}

std::string PortWatch::PortOf(const std::string& name) const {
    return (fs::path(m_folder) / name).string();
}

std::vector<PortEvent> PortWatch::Next(std::chrono::milliseconds wait) {
    std::vector<PortEvent> events = std::move(m_pending);
    m_pending.clear();
    pollfd p{m_os->fd, POLLIN, 0};
    poll(&p, 1, events.empty() ? static_cast<int>(wait.count()) : 0);
    alignas(inotify_event) char buffer[8192];
    bool folderBack = false;
    for (ssize_t size; (p.revents & POLLIN) && (size = read(m_os->fd, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + size;) {
            const auto* e = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + e->len;
            const std::string name = e->len > 0 ? e->name : "";
            if (e->wd == m_os->folderWatch) {
                // One event at a time: a terminal unplugged and plugged in again between two
                // looks is still seen to go and come.
                if ((e->mask & (IN_CREATE | IN_MOVED_TO)) && Visible(name) && m_known.insert(name).second) {
                    events.push_back({PortEvent::Kind::Appeared, name, PortOf(name)});
                } else if ((e->mask & (IN_DELETE | IN_MOVED_FROM)) && m_known.erase(name) != 0) {
                    events.push_back({PortEvent::Kind::Gone, name, PortOf(name)});
                } else if (e->mask & IN_IGNORED) {
                    m_os->folderWatch = -1;
                }
            } else if (e->wd == m_os->parentWatch) {
                if (e->mask & IN_IGNORED) {
                    m_os->parentWatch = -1;
                } else if (name == m_os->base && (e->mask & (IN_DELETE | IN_MOVED_FROM)) &&
                           m_os->folderWatch >= 0) {
                    // A folder moved away keeps its watch: drop it, or the station would watch the
                    // folder in its new place.
                    inotify_rm_watch(m_os->fd, m_os->folderWatch);
                    m_os->folderWatch = -1;
                } else if (name == m_os->base) {
                    folderBack = true;
                }
            }
        }
    }
    // A watch that could not be set (the folder or even its parent absent) is tried again each
    // time. Once the folder's watch is set again, a listing tells what went and came meanwhile,
    // entries moved in before the watch included.
    if (m_os->parentWatch < 0) {
        m_os->parentWatch = inotify_add_watch(m_os->fd, m_os->parent.c_str(), kEntryEvents | IN_ONLYDIR);
    }
    if (m_os->folderWatch < 0 || folderBack) {
        if (m_os->folderWatch < 0) {
            m_os->folderWatch = inotify_add_watch(m_os->fd, m_folder.c_str(), kEntryEvents | IN_ONLYDIR);
        }
        Seen(Listing(m_folder), events);
    }
    return events;
}

bool WatchesFolder() {
    return true;
}

bool IsSerialDevice(const std::string& port) {
    struct stat facts {};
    return stat(port.c_str(), &facts) == 0 && S_ISCHR(facts.st_mode);
}

std::optional<std::string> UsbSerialOfDevice(const std::string& device) {
    std::error_code ec;
    fs::path dir = fs::canonical(fs::path("/sys/class/tty") / fs::path(device).filename() / "device", ec);
    for (; !ec && dir.has_relative_path() && dir != "/sys"; dir = dir.parent_path()) {
        if (fs::exists(dir / "idVendor", ec)) {
            std::ifstream in(dir / "serial");
            std::string serial;
            std::getline(in, serial);
            return serial;
        }
    }
    return std::nullopt;
}

}  // namespace cli
