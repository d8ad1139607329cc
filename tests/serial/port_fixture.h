#pragma once
// A CSerialPort on COM3 whose device is the slave of a fresh pty pair, with a second slave descriptor
// (opened before the port takes the tty exclusively) to look at the slave's settings and queue.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "serial/serial_port.h"
#include "tests/support/pty_pair.h"

namespace serial_test {

constexpr uint8_t kCom = 3;
constexpr const char* kComVariable = "QUORVANE_COM3";

// Polls until `done` holds or 5 s have passed; says whether it held.
inline bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline int BytesWaiting(int fd) {
    int n = -1;
    return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

class PortFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setenv(kComVariable, pty.SlavePath().c_str(), 1);
        observer = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(observer, 0);
        port.SetParams(kCom, 8, 0, 0, 4800);
    }

    void TearDown() override {
        port.Close();
        CloseObserver();
        unsetenv(kComVariable);
    }

    void CloseObserver() {
        if (observer >= 0) {
            ::close(observer);
            observer = -1;
        }
    }

    // Sends bytes from the terminal's side and waits until they are queued at the slave.
    void SendFromTerminal(const std::vector<uint8_t>& bytes) {
        const int before = BytesWaiting(observer);
        pty.Write(bytes);
        ASSERT_TRUE(
            WaitFor([&] { return BytesWaiting(observer) == before + static_cast<int>(bytes.size()); }));
    }

    testing_support::PtyPair pty;
    int observer = -1;
    CSerialPort port;
};

}  // namespace serial_test
