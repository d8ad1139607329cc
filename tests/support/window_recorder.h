#pragma once
// An in-memory window for tests of the link and the codecs: control state by id, and a record of
// timers, posted messages and message boxes. Safe to use from several threads.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ui/win/window.h"

namespace testing_support {

struct RecordedBox {
    std::string text;
    std::string caption;
    win::Icon icon;
};

struct RecordedMessage {
    unsigned message;
    uintptr_t wParam;
    intptr_t lParam;
};

class WindowRecorder : public win::Window {
public:
    std::string GetText(int id) override;
    void SetText(int id, const std::string& text) override;
    bool IsEnabled(int id) override;
    void Enable(int id, bool enable) override;
    int GetCheck(int id) override;
    void SetCheck(int id, int state) override;
    int GetCurSel(int id) override;
    void SetCurSel(int id, int index) override;
    win::IpAddress GetAddress(int id) override;
    void SetAddress(int id, const win::IpAddress& address) override;
    void SetTimer(int timerId, unsigned milliseconds) override;
    void KillTimer(int timerId) override;
    void PostMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;
    void MessageBox(const std::string& text, const std::string& caption, win::Icon icon) override;

    // Combo boxes: how many entries the list holds (SetCurSel beyond it selects nothing).
    void SetComboCount(int id, int count);

    bool TimerRunning(int timerId) const;
    unsigned TimerArmCount(int timerId) const;
    std::vector<RecordedMessage> Posted() const;
    std::vector<RecordedBox> Boxes() const;
    // Runs inside MessageBox, before it returns: lets a test act while a box is "open".
    void OnMessageBox(std::function<void(const RecordedBox&)> hook);

private:
    mutable std::mutex m_mutex;
    std::map<int, std::string> m_text;
    std::map<int, bool> m_enabled;
    std::map<int, int> m_check;
    std::map<int, int> m_sel;
    std::map<int, int> m_comboCount;
    std::map<int, win::IpAddress> m_address;
    std::map<int, bool> m_timerRunning;
    std::map<int, unsigned> m_timerArms;
    std::vector<RecordedMessage> m_posted;
    std::vector<RecordedBox> m_boxes;
    std::function<void(const RecordedBox&)> m_boxHook;
};

}  // namespace testing_support
