// The Windows station's eyes: a COM name a serial driver announces in SERIALCOMM is seen to come
// and go, by the registry's change notice, as a driver would make it under Windows or Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "station/port_watch.h"

namespace {

using cli::PortEvent;
using cli::PortWatch;
using namespace std::chrono_literals;

// The driver's device name and the COM name it announces; a number no real port has here.
constexpr const wchar_t* kDevice = L"\\Device\\QuorvaneTest57";
constexpr const wchar_t* kCom = L"COM57";

class SerialComm {
public:
    SerialComm() {
        // HARDWARE is rebuilt at each boot: its keys are volatile.
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr,
                                  REG_OPTION_VOLATILE, KEY_SET_VALUE, nullptr, &m_key, nullptr),
                  ERROR_SUCCESS);
    }
    ~SerialComm() {
        Remove();
        RegCloseKey(m_key);
    }
    void Announce() {
        const DWORD size = static_cast<DWORD>((wcslen(kCom) + 1) * sizeof(wchar_t));
        EXPECT_EQ(RegSetValueExW(m_key, kDevice, 0, REG_SZ, reinterpret_cast<const BYTE*>(kCom), size),
                  ERROR_SUCCESS);
    }
    void Remove() { RegDeleteValueW(m_key, kDevice); }

private:
    HKEY m_key = nullptr;
};

// The first event of COM57 within a few seconds; nullopt when none came.
std::optional<PortEvent> NextEvent(PortWatch& watch) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
        for (const PortEvent& e : watch.Next(500ms)) {
            if (e.name == "COM57") {
                return e;
            }
        }
    }
    return std::nullopt;
}

TEST(PortWatchWin32, AComNameAnnouncedComesAndGoes) {
    SerialComm serialComm;
    PortWatch watch("", false);
    serialComm.Announce();
    const std::optional<PortEvent> came = NextEvent(watch);
    ASSERT_TRUE(came.has_value());
    EXPECT_EQ(came->kind, PortEvent::Kind::Appeared);
    EXPECT_EQ(came->port, "\\\\.\\COM57");

    serialComm.Remove();
    const std::optional<PortEvent> went = NextEvent(watch);
    ASSERT_TRUE(went.has_value());
    EXPECT_EQ(went->kind, PortEvent::Kind::Gone);
}

TEST(PortWatchWin32, APortPresentAtStartIsTakenOnlyWhenAskedFor) {
    SerialComm serialComm;
    serialComm.Announce();
    {
        PortWatch present("", true);
        const std::optional<PortEvent> taken = NextEvent(present);
        ASSERT_TRUE(taken.has_value());
        EXPECT_EQ(taken->kind, PortEvent::Kind::Appeared);
    }
    PortWatch later("", false);
    serialComm.Remove();
    // Left alone while present, it is still seen to go.
    const std::optional<PortEvent> went = NextEvent(later);
    ASSERT_TRUE(went.has_value());
    EXPECT_EQ(went->kind, PortEvent::Kind::Gone);
}

}  // namespace
