#pragma once
// A window held in memory: control state by id, and message boxes, posted messages and timers
// recorded as results (a timer never fires). It serves the fuzz targets and the tests that run the
// console's reply handling and the codecs without a toolkit.
//
// Thread safety: every call may be made from any thread. The box hook runs with no lock held, so
// it may call back into this window.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "window/window.h"

namespace win {

struct RecordedBox {
    std::string text;
    std::string caption;
    Icon icon;
};

struct RecordedMessage {
    unsigned message;
    uintptr_t wParam;
    intptr_t lParam;
};

class HeadlessWindow : public Window {
public:
    HeadlessWindow() = default;
    HeadlessWindow(const HeadlessWindow&) = delete;
    HeadlessWindow& operator=(const HeadlessWindow&) = delete;

    std::string GetText(int id) override;
    void SetText(int id, const std::string& text) override;
    bool IsEnabled(int id) override;
    void Enable(int id, bool enable) override;
    int GetCheck(int id) override;
    void SetCheck(int id, int state) override;
    int GetCurSel(int id) override;
    void SetCurSel(int id, int index) override;
    IpAddress GetAddress(int id) override;
    void SetAddress(int id, const IpAddress& address) override;
    // Like a window's timer, an armed timer fires every period until killed. Without a handler
    // (OnTimer) timers are only recorded.
    void SetTimer(int timerId, unsigned milliseconds) override;
    void KillTimer(int timerId) override;
    void PostMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;
    void MessageBox(const std::string& text, const std::string& caption, Icon icon) override;
    // The calls run at once, on the caller's thread.
    void Batch(const std::function<void()>& calls) override { calls(); }

    // Combo boxes: how many entries the list holds (SetCurSel beyond it selects nothing).
    void SetComboCount(int id, int count);

    // Runs inside MessageBox, before it returns: lets a caller act while a box is "open".
    void OnMessageBox(std::function<void(const RecordedBox&)> hook);

    bool TimerRunning(int timerId) const;
    unsigned TimerArmCount(int timerId) const;
    std::vector<RecordedMessage> Posted() const;
    std::vector<RecordedBox> Boxes() const;

private:
    struct Timer {
        bool running = false;
        unsigned arms = 0;
    };

    mutable std::mutex m_mutex;
    std::map<int, std::string> m_text;
    std::map<int, bool> m_enabled;
    std::map<int, int> m_check;
    std::map<int, int> m_sel;
    std::map<int, int> m_comboCount;
    std::map<int, IpAddress> m_address;
    std::map<int, Timer> m_timers;
    std::vector<RecordedMessage> m_posted;
    std::vector<RecordedBox> m_boxes;
    std::function<void(const RecordedBox&)> m_boxHook;
};

}  // namespace win
