#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/ports.h"
#include "serial/com_device.h"
#include "serial/serial_port.h"

namespace cli {

namespace fs = std::filesystem;

namespace {

constexpr unsigned kComCount = 10;

std::string Canonical(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::canonical(path, ec);
    return ec ? path : p.string();
}

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Up the device's sysfs path to the USB device that carries idVendor and idProduct.
std::string UsbIdentity(const std::string& node) {
    std::error_code ec;
    fs::path dir = fs::canonical(fs::path("/sys/class/tty") / fs::path(node).filename() / "device", ec);
    for (; !ec && dir.has_relative_path() && dir != "/sys"; dir = dir.parent_path()) {
        if (fs::exists(dir / "idVendor", ec) && fs::exists(dir / "idProduct", ec)) {
            std::string id = FirstLine(dir / "idVendor") + ":" + FirstLine(dir / "idProduct");
            std::string serial = FirstLine(dir / "serial");
            return serial.empty() ? id : id + " " + serial;
        }
    }
    return {};
}

std::string ByIdName(const std::string& real) {
    std::error_code ec;
    for (fs::directory_iterator it("/dev/serial/by-id", ec), end; !ec && it != end; it.increment(ec)) {
        if (Canonical(it->path().string()) == real) {
            return it->path().string();
        }
    }
    return {};
}

// flock and POSIX locks on the node, from /proc/locks ("1: FLOCK ADVISORY WRITE 123 00:05:17 0 EOF").
std::string LockHolder(const struct stat& node) {
    std::ifstream in("/proc/locks");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, where;
        fields >> number >> kind;
        if (kind == "->") {
            continue;  // a waiter, not a holder
        }
        fields >> mode >> access >> pid >> where;
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%lu", &major, &minor, &inode) == 3 &&
            makedev(major, minor) == node.st_dev && inode == node.st_ino) {
            return "pid " + pid;
        }
    }
    return {};
}

// The processes that have the node open, from /proc/<pid>/fd.
std::string OpenBy(const std::string& real) {
    std::string holders;
    std::error_code ec;
    for (fs::directory_iterator proc("/proc", ec), end; !ec && proc != end; proc.increment(ec)) {
        const std::string pid = proc->path().filename().string();
        if (!std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        std::error_code fdError;
        for (fs::directory_iterator fd(proc->path() / "fd", fdError), none; !fdError && fd != none;
             fd.increment(fdError)) {
            std::error_code linkError;
            if (fs::read_symlink(fd->path(), linkError) == real) {
                holders += (holders.empty() ? "pid " : ", pid ") + pid + " (" +
                           FirstLine(proc->path() / "comm") + ")";
                break;
            }
        }
    }
    return holders;
}

std::string Holder(const std::string& real) {
    struct stat node {};
    if (stat(real.c_str(), &node) != 0) {
        return {};
    }
    std::string open = OpenBy(real);
    if (!open.empty()) {
        return open;
    }
    std::string lock = LockHolder(node);
    return lock.empty() ? std::string() : "locked by " + lock;
}

}  // namespace

std::vector<PortInfo> ListPorts() {
    std::vector<PortInfo> ports;
    auto add = [&](const std::string& com, const std::string& device) {
        const std::string real = Canonical(device);
        for (const PortInfo& p : ports) {
            if (Canonical(p.device) == real) {
                return;
            }
        }
        PortInfo info;
        info.com = com;
        info.device = real;
        info.byId = ByIdName(real);
        info.usb = UsbIdentity(real);
        info.holder = Holder(real);
        ports.push_back(std::move(info));
    };
    for (unsigned n = 1; n <= kComCount; ++n) {
        if (std::string device = ComDevicePath(n); !device.empty()) {
            add("COM" + std::to_string(n), device);
        }
    }
    for (const std::string& device : serial_detail::ListSerialDevices("/dev", "/sys/class/tty")) {
        add("", device);
    }
    return ports;
}

}  // namespace cli
