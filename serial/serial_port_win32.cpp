#include <windows.h>

#include <algorithm>

#include "serial/serial_port.h"

struct CSerialPort::Handle {
    HANDLE port = INVALID_HANDLE_VALUE;
    OVERLAPPED ovRead{};   // its event completes reads; the position fields stay zero
    OVERLAPPED ovWrite{};  // its event completes writes
};

namespace {

constexpr DWORD kQueueSize = 10000;
constexpr DWORD kTimeoutMs = 1000;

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

}  // namespace

CSerialPort::CSerialPort() : m_hPort(std::make_unique<Handle>()) {
    // Without events the overlapped calls signal on the port handle itself, which still works.
    m_hPort->ovRead.hEvent = NewCompletionEvent();
    if (m_hPort->ovRead.hEvent != nullptr) {
        m_hPort->ovWrite.hEvent = NewCompletionEvent();
        if (m_hPort->ovWrite.hEvent == nullptr) {
            CloseHandle(m_hPort->ovRead.hEvent);
            m_hPort->ovRead.hEvent = nullptr;
        }
    }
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
}

// The link worker on Windows keeps its 10 ms cycle and waits on no descriptor.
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
    // Reads return at once with what is queued; a write ends when sent or after a second, whatever its
    // length.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = kTimeoutMs;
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
    const HANDLE port = m_hPort->port;
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(port, &errors, &status)) {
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
    OutputDebugStringA("\n\rIO Pending");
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
