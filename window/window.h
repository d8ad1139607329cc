#pragma once
// The window as the link and the parameter codecs see it: controls addressed by id, timers,
// posted messages and message boxes. Plain C++ so that link/ and params/ never include Qt.
//
// Thread safety: every call may be made from any thread. A call from a thread other than the
// window thread is carried out on the window thread while the caller waits. Once the window has
// begun to shut down, such calls return at once without effect (getters then return empty text,
// 0, -1 or 0.0.0.0), so a worker never blocks a closing window.
//
// Text is UTF-8. Line breaks are "\r\n" on this interface, whatever the toolkit uses inside.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace win {

inline constexpr unsigned WM_USER = 0x0400;

enum class Icon { Information, Error, Warning, Exclamation };

using IpAddress = std::array<uint8_t, 4>;  // first octet first

class Window {
public:
    virtual ~Window() = default;

    virtual std::string GetText(int id) = 0;
    virtual void SetText(int id, const std::string& text) = 0;
    virtual bool IsEnabled(int id) = 0;
    virtual void Enable(int id, bool enable) = 0;
    // 0 unchecked, 1 checked.
    virtual int GetCheck(int id) = 0;
    virtual void SetCheck(int id, int state) = 0;
    // Index of the selected list entry of a combo box, -1 when none. Selecting an index outside
    // the list leaves no entry selected.
    virtual int GetCurSel(int id) = 0;
    virtual void SetCurSel(int id, int index) = 0;
    virtual IpAddress GetAddress(int id) = 0;
    virtual void SetAddress(int id, const IpAddress& address) = 0;

    // Timers fire on the window thread. Arming a running timer restarts it.
    virtual void SetTimer(int timerId, unsigned milliseconds) = 0;
    virtual void KillTimer(int timerId) = 0;
    // Handled later on the window thread, in posting order.
    virtual void PostMessage(unsigned message, uintptr_t wParam, intptr_t lParam) = 0;
    // Owned by this window, OK button only; returns when the box is dismissed.
    virtual void MessageBox(const std::string& text, const std::string& caption, Icon icon) = 0;

    // Carries out `calls` on the window thread as one step: nothing else the window does comes
    // between them, so a form filled from a reply is never seen half old, half new, and a caller
    // on another thread waits once instead of once per call. `calls` may use this window's other
    // methods but must not open a message box.
    virtual void Batch(const std::function<void()>& calls) = 0;
};

}  // namespace win
