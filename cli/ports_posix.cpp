/*
 * Lists this machine's serial ports on POSIX systems without opening any of them. COM1 to COM10
 * are taken first through their mapped device paths, then every serial device found under /dev,
 * and a device already listed under its canonical path is skipped, so a mapped device keeps its
 * COM name. Each entry is filled from the by-id links, from sysfs for the USB identity, and from
 * /proc for who holds it.
 */
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// Resolves symlinks; when that fails the path comes back as given, so a missing node is still
// compared and reported by that path.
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
    // Climbs from the tty's device directory toward /sys and takes the first ancestor holding both
    // idVendor and idProduct; no such ancestor, or a failed resolve, gives an empty identity.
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
std::string KernelLockHolder(const struct stat& node) {
    std::ifstream in("/proc/locks");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, where;
        fields >> number >> kind;
        // Waiter lines carry "->" after the number and are skipped, so only a holder's PID is
        // reported.
        if (kind == "->") {
            continue;  // a waiter, not a holder
        }
        fields >> mode >> access >> pid >> where;
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        // This field is major:minor in hex and the inode in decimal; it names the node file
        // itself, so it is matched against st_dev and st_ino from stat.
        if (std::sscanf(where.c_str(), "%x:%x:%lu", &major, &minor, &inode) == 3 &&
            makedev(major, minor) == node.st_dev && inode == node.st_ino) {
            return pid;
        }
    }
    return {};
}

// A UUCP lock file (LCK..ttyUSB0, the holder's PID in it, as text or binary); "?" when its PID
// cannot be read, empty when there is none.
std::string LockFileHolder(const std::string& real) {
    const std::string name = "LCK.." + fs::path(real).filename().string();
    for (const char* folder : {"/run/lock", "/var/lock"}) {
        std::ifstream in(fs::path(folder) / name, std::ios::binary);
        if (!in) {
            continue;
        }
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        long pid = 0;
        if (std::sscanf(text.c_str(), "%ld", &pid) == 1 && pid > 0) {
            return std::to_string(pid);
        }
        // When no decimal PID parses, a file of exactly four bytes is read as a raw int32 in host
        // byte order.
        if (text.size() == sizeof(int32_t)) {
            int32_t binary = 0;
            std::memcpy(&binary, text.data(), sizeof binary);
            return binary > 0 ? std::to_string(binary) : "?";
        }
        // Any other content yields "?", and the first lock file found ends the search, so
        // /var/lock is not read when /run/lock has one.
        return "?";
    }
    return {};
}

// The index of the pseudo-terminal a master descriptor leads to ("tty-index:" in its fdinfo).
int PtyIndexOf(const fs::path& fdinfo) {
    std::ifstream in(fdinfo);
    std::string line;
    while (std::getline(in, line)) {
        int index = -1;
        if (std::sscanf(line.c_str(), "tty-index: %d", &index) == 1) {
            return index;
        }
    }
    return -1;
}

// The processes that have the node open, from /proc/<pid>/fd. A process that also holds the
// master of the same pseudo-terminal is its far end (a simulator keeping its line up), not a
// program using the port.
std::string OpenBy(const std::string& real) {
    int ptyIndex = -1;
    if (real.rfind("/dev/pts/", 0) == 0) {
        // For /dev/pts/N the N after the nine-character prefix is kept, to recognise a process
        // holding the master side below.
        std::sscanf(real.c_str() + 9, "%d", &ptyIndex);
    }
    std::string holders;
    std::error_code ec;
    for (fs::directory_iterator proc("/proc", ec), end; !ec && proc != end; proc.increment(ec)) {
        const std::string pid = proc->path().filename().string();
        if (!std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        bool opens = false;
        bool farEnd = false;
        std::error_code fdError;
        // A process whose fd folder cannot be read ends this inner loop with nothing found and is
        // left out.
        for (fs::directory_iterator fd(proc->path() / "fd", fdError), none; !fdError && fd != none;
             fd.increment(fdError)) {
            std::error_code linkError;
            const fs::path target = fs::read_symlink(fd->path(), linkError);
            opens = opens || target == real;
            if (ptyIndex >= 0 && (target == "/dev/ptmx" || target == "/dev/pts/ptmx")) {
                farEnd = farEnd || PtyIndexOf(proc->path() / "fdinfo" / fd->path().filename()) == ptyIndex;
            }
        }
        if (opens && !farEnd) {
            // Holders are joined as "123 (name), 456 (name)", with the name read from comm.
            holders += (holders.empty() ? "" : ", ") + pid + " (" + FirstLine(proc->path() / "comm") + ")";
        }
    }
    return holders;
}

std::string State(const std::string& real) {
    struct stat node {};
    if (stat(real.c_str(), &node) != 0) {
        return kStateMissing;
    }
    // The checks run in order: a missing node, then open descriptors, then a kernel lock, and the
    // lock file only when the kernel shows none.
    if (std::string open = OpenBy(real); !open.empty()) {
        return "open by " + open;
    }
    std::string lock = KernelLockHolder(node);
    if (lock.empty()) {
        lock = LockFileHolder(real);
    }
    if (!lock.empty()) {
        // A lock file with an unreadable PID gives a bare "locked".
        return lock == "?" ? std::string("locked") : "locked (PID " + lock + ")";
    }
    return kStateFree;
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
        info.state = State(real);
        ports.push_back(std::move(info));
    };
    // The COM pass runs first so the duplicate check in add keeps the COM name for a device the
    // general pass also finds.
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
