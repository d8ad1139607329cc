#pragma once
// The console's one serial line. Open a numbered COM port with the stored line settings, read
// only bytes that have already arrived, write a frame and return once it is out, close.
//
// Thread safety: the window thread calls SetParams, Open, Close and SetOpenCloseListener; the link
// worker calls Read, Write, WaitTarget and (on Windows) WaitReadable. One lock covers the whole of
// Open, Close, Read and Write, so Close never releases the port under a running Read or Write (it
// waits for a Write at most about the 1000 ms write time-out). m_bOpen may be read without the
// lock as a hint; Read and Write test it under it. The listener runs after Open and Close, outside
// the lock.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Why the last Open failed, for the operator's details. Not part of the port's protocol.
enum class OpenFailure {
    None,
    NoDevice,          // port number 0, or no device behind COM n
    PermissionDenied,  // the device exists but may not be opened by this user
    Busy,              // another program holds the port
    LineSettings,      // the driver rejected the line settings
    Other,
};

class CSerialPort {
public:
    CSerialPort();
    virtual ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    void SetParams(uint8_t port, uint8_t byteSize, uint8_t parity, uint8_t stopBits, uint32_t baudRate);
    // A device path that Open uses instead of the device behind COM n; empty to map COM n again.
    // For tools that name the device itself (a by-id name, a path).
    void SetDevice(const std::string& path);
    [[nodiscard]] bool Open();
    bool Close();
    uint32_t Read(uint8_t* buffer, uint32_t count);
    bool Write(const uint8_t* buffer, uint32_t count);

    // Called after every Open and Close, so a worker waiting on the line looks at it afresh.
    // Told after every Open and Close; the link worker's wake-up. nullptr or empty: no one.
    void SetOpenCloseListener(std::function<void()> listener);

    // What a worker may wait on for bytes, taken under the lock: the open port's descriptor (-1
    // while closed, and on platforms without one) and the number of successful Opens so far,
    // which tells a reopened port from the one before. Only to wait on; never to read or write.
    struct WaitTarget {
        int descriptor = -1;
        uint64_t opens = 0;
    };
    WaitTarget WaitTargetNow() const;

#ifdef _WIN32
    // Windows has no descriptor to poll: the port waits itself. WaitReadable sleeps until a byte
    // arrives, wakeEvent (an event HANDLE, or null) is set, the deadline passes (none: no limit)
    // or Close ends the wait; the lock is not held while it sleeps. A byte that ends the wait is
    // kept, and the next Read returns it first. Call it from the thread that calls Read.
    enum class WaitOutcome {
        Readable,     // bytes are waiting for Read
        Woken,        // wakeEvent was set (and is now reset, if it resets itself)
        Deadline,     // the deadline passed with nothing on the line
        Closed,       // the port is closed, or was closed during the wait
        Interrupted,  // the wait ended early for a reason of the line, not a failure of the port
        Failed,       // the device is gone (a pulled USB adapter); waiting again is pointless
    };
    WaitOutcome WaitReadable(std::optional<std::chrono::steady_clock::time_point> deadline, void* wakeEvent);
#endif

    OpenFailure LastOpenFailure() const;
    std::string LastOpenDevice() const;  // the device path the last Open tried; empty if none

    std::atomic<int> m_bOpen{0};

private:
    void NotifyOpenClose();
    [[nodiscard]] bool OpenLocked();
    [[nodiscard]] bool ApplyLineSettings();
    int DescriptorLocked() const;  // the platform's waitable descriptor, -1 if none
    // Open's first steps on every platform: release a port still open, map COM n to its device.
    [[nodiscard]] bool ResolveDeviceLocked();
    bool CloseLocked();
#ifdef _WIN32
    uint32_t ReadQueuedLocked(uint8_t* buffer, uint32_t count);  // bytes already queued, never waits
#endif

    struct Handle;  // the platform's port handle and its I/O records
    std::unique_ptr<Handle> m_hPort;
    uint8_t m_nPort = 0;
    uint8_t m_nByteSize = 0;
    uint8_t m_nParity = 0;
    uint8_t m_nStopBits = 0;
    uint32_t m_dwBaudRate = 0;
    std::string m_device;
    mutable std::mutex m_lock;
    OpenFailure m_lastFailure = OpenFailure::None;
    uint64_t m_opens = 0;
    mutable std::mutex m_listenerLock;  // not m_lock: the listener runs outside it
    std::function<void()> m_onOpenClose;
    std::string m_lastDevice;
};

// The device behind COM n on this system: on Windows "\\.\COM" + n; elsewhere the device named
// by the environment variable QUORVANE_COM<n>, else the n-th serial device present (USB and ACM
// adapters first, then on-board ports that really exist). Empty when n is 0 or unmapped.
std::string ComDevicePath(unsigned n);
