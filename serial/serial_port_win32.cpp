#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "serial/serial_port.h"

namespace {

// Read takes up to this many queued bytes in one ReadFile, well over a frame.
constexpr size_t kAheadSize = 512;

}  // namespace

struct CSerialPort::Handle {
    HANDLE port = INVALID_HANDLE_VALUE;
    OVERLAPPED ovRead{};       // its event completes reads; the position fields stay zero
    OVERLAPPED ovWrite{};      // its event completes writes
    OVERLAPPED ovWait{};       // its event completes the one-byte read that WaitReadable sleeps on
    bool waitPending = false;  // that read is issued and not yet finished
    // The byte that read takes. One byte, because Wine leaves a longer read pending until all of it
    // has arrived, whatever the time-outs say.
    uint8_t waitByte = 0;
    // Bytes taken from the line and not yet handed out, from ahead[aheadAt] to ahead[aheadEnd]:
    // the byte that ended a wait, then all that was queued when Read last looked. Under Wine
    // every ReadFile on a COM port is a round trip through its server (0.2 ms, several on a busy
    // machine), so a burst is taken in one rather than in one per frame stage.
    uint8_t ahead[kAheadSize] = {};
    size_t aheadAt = 0;
    size_t aheadEnd = 0;

    size_t Held() const { return aheadEnd - aheadAt; }
    // The byte that ended a wait; WaitReadable waits only while nothing is held.
    void KeepWaitByte() {
        ahead[0] = waitByte;
        aheadAt = 0;
        aheadEnd = 1;
    }
};

namespace {

constexpr DWORD kQueueSize = 10000;
constexpr DWORD kTimeoutMs = 1000;
// A waiting read with nothing on the line ends after this even if no one cancels it: an idle
// worker then wakes once in this long on Windows (Wine ignores read time-outs on overlapped reads).
constexpr DWORD kIdleReadMs = 10000;

OpenFailure FailureOfOpen(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return OpenFailure::NoDevice;
        // A COM port that another program holds answers with access denied.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return OpenFailure::Busy;
        default:
            return OpenFailure::Other;
    }
}

// Clearing the error state after a line error (overrun, framing, break) keeps later I/O from stalling.
void ClearErrors(HANDLE port, COMSTAT* status = nullptr) {
    DWORD errors = 0;
    COMSTAT ignored{};
    ClearCommError(port, &errors, status != nullptr ? status : &ignored);
}

// Waits for an overlapped operation; bytes moved so far in `transferred`. False if it ended in error.
bool Finish(HANDLE port, OVERLAPPED* ov, DWORD* transferred) {
    while (!GetOverlappedResult(port, ov, transferred, TRUE)) {
        if (GetLastError() != ERROR_IO_INCOMPLETE) {
            return false;
        }
    }
    return true;
}

HANDLE NewCompletionEvent() {
    return CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

// The errors that mean the device is gone rather than that one read went wrong.
bool DeviceIsGone(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:  // a USB adapter pulled while open
        case ERROR_BAD_COMMAND:
        case ERROR_DEVICE_REMOVED:
        case ERROR_INVALID_HANDLE:
            return true;
        default:
            return false;
    }
}

// Milliseconds until the deadline, rounded up so that the wait never ends just before it.
DWORD MillisecondsUntil(std::optional<std::chrono::steady_clock::time_point> deadline) {
    if (!deadline) {
        return INFINITE;
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    return static_cast<DWORD>(std::clamp<long long>(left.count(), 0, INFINITE - 1));
}

}  // namespace

CSerialPort::CSerialPort() : m_hPort(std::make_unique<Handle>()) {
    // Without events the overlapped calls signal on the port handle itself, which still works for
    // Read and Write; WaitReadable then reports every wait as interrupted.
    m_hPort->ovRead.hEvent = NewCompletionEvent();
    if (m_hPort->ovRead.hEvent != nullptr) {
        m_hPort->ovWrite.hEvent = NewCompletionEvent();
        if (m_hPort->ovWrite.hEvent == nullptr) {
            CloseHandle(m_hPort->ovRead.hEvent);
            m_hPort->ovRead.hEvent = nullptr;
        }
    }
    m_hPort->ovWait.hEvent = NewCompletionEvent();
}

CSerialPort::~CSerialPort() {
    std::lock_guard lock(m_lock);
    if (m_bOpen) {
        CloseLocked();
    }
    if (m_hPort->ovRead.hEvent != nullptr) {
        CloseHandle(m_hPort->ovRead.hEvent);
    }
    if (m_hPort->ovWrite.hEvent != nullptr) {
        CloseHandle(m_hPort->ovWrite.hEvent);
    }
    if (m_hPort->ovWait.hEvent != nullptr) {
        CloseHandle(m_hPort->ovWait.hEvent);
    }
}

// The link worker on Windows waits in WaitReadable instead.
int CSerialPort::DescriptorLocked() const {
    return -1;
}

bool CSerialPort::OpenLocked() {
    if (!ResolveDeviceLocked()) {
        return false;
    }
    // Share mode 0: no other program may open the port while we hold it.
    const HANDLE port = CreateFileA(m_lastDevice.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        m_lastFailure = FailureOfOpen(GetLastError());
        return false;
    }
    m_hPort->port = port;
    SetCommMask(port, EV_RXCHAR);
    SetupComm(port, kQueueSize, kQueueSize);
    PurgeComm(port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    // A read returns as soon as a byte is queued, or with nothing after kIdleReadMs; Read asks only
    // for queued bytes, so it never waits. A write ends when sent or after a second, whatever its
    // length.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = kIdleReadMs;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = kTimeoutMs;
    SetCommTimeouts(port, &timeouts);
    if (!ApplyLineSettings()) {
        m_lastFailure = OpenFailure::LineSettings;
        CloseLocked();
        return false;
    }
    m_lastFailure = OpenFailure::None;
    m_bOpen = 1;
    return true;
}

bool CSerialPort::ApplyLineSettings() {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    GetCommState(m_hPort->port, &dcb);
    dcb.BaudRate = m_dwBaudRate;
    dcb.ByteSize = m_nByteSize;
    dcb.Parity = m_nParity;
    dcb.StopBits = m_nStopBits;
    // Flow control, DTR/RTS handling and the special characters stay as the port has them.
    dcb.fBinary = TRUE;
    dcb.fParity = TRUE;
    return SetCommState(m_hPort->port, &dcb) != FALSE;
}

bool CSerialPort::CloseLocked() {
    // A worker asleep in WaitReadable wakes on the cancelled read and finds it finished.
    if (m_hPort->waitPending) {
        CancelIoEx(m_hPort->port, &m_hPort->ovWait);
        DWORD ignored = 0;
        GetOverlappedResult(m_hPort->port, &m_hPort->ovWait, &ignored, TRUE);
        m_hPort->waitPending = false;
    }
    m_hPort->aheadAt = m_hPort->aheadEnd = 0;
    const bool released = m_hPort->port != INVALID_HANDLE_VALUE && CloseHandle(m_hPort->port) != FALSE;
    m_hPort->port = INVALID_HANDLE_VALUE;
    m_bOpen = 0;
    return released;
}

uint32_t CSerialPort::Read(uint8_t* buffer, uint32_t count) {
    std::lock_guard lock(m_lock);
    if (!m_bOpen) {
        return 0;
    }
    Handle& h = *m_hPort;
    if (h.Held() < count) {
        std::memmove(h.ahead, h.ahead + h.aheadAt, h.Held());
        h.aheadEnd = h.Held();
        h.aheadAt = 0;
        h.aheadEnd += ReadQueuedLocked(h.ahead + h.aheadEnd, static_cast<uint32_t>(kAheadSize - h.aheadEnd));
    }
    const auto given = static_cast<uint32_t>(std::min<size_t>(count, h.Held()));
    std::memcpy(buffer, h.ahead + h.aheadAt, given);
    h.aheadAt += given;
    return given;
}

uint32_t CSerialPort::ReadQueuedLocked(uint8_t* buffer, uint32_t count) {
    const HANDLE port = m_hPort->port;
    DWORD errors = 0;
    COMSTAT status{};
    if (count == 0 || !ClearCommError(port, &errors, &status)) {
        return 0;
    }
    // Only what is already queued, so the read never waits for bytes still on the way.
    const DWORD wanted = std::min<DWORD>(count, status.cbInQue);
    if (wanted == 0) {
        return 0;
    }
    DWORD got = 0;
    if (ReadFile(port, buffer, wanted, &got, &m_hPort->ovRead)) {
        return got;
    }
    if (GetLastError() != ERROR_IO_PENDING) {
        ClearErrors(port);
        return 0;
    }
    if (!Finish(port, &m_hPort->ovRead, &got)) {
        ClearErrors(port);
    }
    return got;
}

bool CSerialPort::Write(const uint8_t* buffer, uint32_t count) {
    std::lock_guard lock(m_lock);
    if (!m_bOpen) {
        return false;
    }
    const HANDLE port = m_hPort->port;
    DWORD written = 0;
    if (WriteFile(port, buffer, count, &written, &m_hPort->ovWrite)) {
        return true;
    }
    const DWORD error = GetLastError();
    ClearErrors(port);
    if (error != ERROR_IO_PENDING) {
        return false;
    }
    // Accepted: whether every byte went out or the write time-out cut it short, the write is done.
    if (!Finish(port, &m_hPort->ovWrite, &written)) {
        ClearErrors(port);
    }
    return true;
}

CSerialPort::WaitOutcome CSerialPort::WaitReadable(
    std::optional<std::chrono::steady_clock::time_point> deadline, void* wakeEvent) {
    Handle& h = *m_hPort;
    {
        std::lock_guard lock(m_lock);
        if (!m_bOpen) {
            return WaitOutcome::Closed;
        }
        if (h.Held() > 0) {
            return WaitOutcome::Readable;
        }
        if (h.ovWait.hEvent == nullptr) {
            return WaitOutcome::Interrupted;
        }
        // A one-byte read rather than WaitCommEvent(EV_RXCHAR): Wine cancels a pending
        // WaitCommEvent whenever reading the modem lines fails, which on a pty is always.
        DWORD got = 0;
        if (ReadFile(h.port, &h.waitByte, 1, &got, &h.ovWait)) {
            if (got != 1) {
                return WaitOutcome::Interrupted;
            }
            h.KeepWaitByte();
            return WaitOutcome::Readable;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) {
            ClearErrors(h.port);
            return DeviceIsGone(error) ? WaitOutcome::Failed : WaitOutcome::Interrupted;
        }
        h.waitPending = true;
    }

    // The lock is free while sleeping: Open, Close and Write go on meanwhile.
    const HANDLE events[2] = {h.ovWait.hEvent, static_cast<HANDLE>(wakeEvent)};
    const DWORD woke =
        WaitForMultipleObjects(wakeEvent != nullptr ? 2 : 1, events, FALSE, MillisecondsUntil(deadline));

    std::lock_guard lock(m_lock);
    if (!h.waitPending) {
        return WaitOutcome::Closed;  // Close cancelled and finished the read
    }
    if (woke != WAIT_OBJECT_0) {
        CancelIoEx(h.port, &h.ovWait);
    }
    DWORD got = 0;
    const bool finished = GetOverlappedResult(h.port, &h.ovWait, &got, TRUE) != FALSE;
    const DWORD error = finished ? ERROR_SUCCESS : GetLastError();
    h.waitPending = false;
    // A byte that came in as the read was cancelled is kept all the same.
    if (got == 1) {
        h.KeepWaitByte();
        return WaitOutcome::Readable;
    }
    if (woke == WAIT_OBJECT_0 + 1) {
        return WaitOutcome::Woken;
    }
    if (woke == WAIT_TIMEOUT) {
        return WaitOutcome::Deadline;
    }
    // The read ended by itself with nothing: its idle time-out, a line error, or an abort that we
    // did not ask for. Only an error that says so means the device is gone.
    ClearErrors(h.port);
    return !finished && DeviceIsGone(error) ? WaitOutcome::Failed : WaitOutcome::Interrupted;
}
