#include "tests/support/window_recorder.h"

namespace testing_support {

std::string WindowRecorder::GetText(int id) {
    std::lock_guard lock(m_mutex);
    auto it = m_text.find(id);
    return it == m_text.end() ? std::string() : it->second;
}

void WindowRecorder::SetText(int id, const std::string& text) {
    std::lock_guard lock(m_mutex);
    m_text[id] = text;
}

bool WindowRecorder::IsEnabled(int id) {
    std::lock_guard lock(m_mutex);
    auto it = m_enabled.find(id);
    return it == m_enabled.end() || it->second;
}

void WindowRecorder::Enable(int id, bool enable) {
    std::lock_guard lock(m_mutex);
    m_enabled[id] = enable;
}

int WindowRecorder::GetCheck(int id) {
    std::lock_guard lock(m_mutex);
    auto it = m_check.find(id);
    return it == m_check.end() ? 0 : it->second;
}

void WindowRecorder::SetCheck(int id, int state) {
    std::lock_guard lock(m_mutex);
    m_check[id] = state;
}

int WindowRecorder::GetCurSel(int id) {
    std::lock_guard lock(m_mutex);
    auto it = m_sel.find(id);
    return it == m_sel.end() ? -1 : it->second;
}

void WindowRecorder::SetCurSel(int id, int index) {
    std::lock_guard lock(m_mutex);
    auto count = m_comboCount.find(id);
    bool inList = index >= 0 && (count == m_comboCount.end() || index < count->second);
    m_sel[id] = inList ? index : -1;
}

win::IpAddress WindowRecorder::GetAddress(int id) {
    std::lock_guard lock(m_mutex);
    auto it = m_address.find(id);
    return it == m_address.end() ? win::IpAddress{} : it->second;
}

void WindowRecorder::SetAddress(int id, const win::IpAddress& address) {
    std::lock_guard lock(m_mutex);
    m_address[id] = address;
}

void WindowRecorder::SetTimer(int timerId, unsigned) {
    std::lock_guard lock(m_mutex);
    m_timerRunning[timerId] = true;
    ++m_timerArms[timerId];
}

void WindowRecorder::KillTimer(int timerId) {
    std::lock_guard lock(m_mutex);
    m_timerRunning[timerId] = false;
}

void WindowRecorder::PostMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
    std::lock_guard lock(m_mutex);
    m_posted.push_back({message, wParam, lParam});
}

// The hook is copied under the lock and called after it is released, so a hook that calls back
// into the recorder (Boxes, SetText) does not block on the non-recursive mutex. The box is already
// in m_boxes when the hook runs.
void WindowRecorder::MessageBox(const std::string& text, const std::string& caption, win::Icon icon) {
    RecordedBox box{text, caption, icon};
    std::function<void(const RecordedBox&)> hook;
    {
        std::lock_guard lock(m_mutex);
        m_boxes.push_back(box);
        hook = m_boxHook;
    }
    if (hook) {
        hook(box);
    }
}

void WindowRecorder::SetComboCount(int id, int count) {
    std::lock_guard lock(m_mutex);
    m_comboCount[id] = count;
}

bool WindowRecorder::TimerRunning(int timerId) const {
    std::lock_guard lock(m_mutex);
    auto it = m_timerRunning.find(timerId);
    return it != m_timerRunning.end() && it->second;
}

unsigned WindowRecorder::TimerArmCount(int timerId) const {
    std::lock_guard lock(m_mutex);
    auto it = m_timerArms.find(timerId);
    return it == m_timerArms.end() ? 0 : it->second;
}

std::vector<RecordedMessage> WindowRecorder::Posted() const {
    std::lock_guard lock(m_mutex);
    return m_posted;
}

std::vector<RecordedBox> WindowRecorder::Boxes() const {
    std::lock_guard lock(m_mutex);
    return m_boxes;
}

void WindowRecorder::OnMessageBox(std::function<void(const RecordedBox&)> hook) {
    std::lock_guard lock(m_mutex);
    m_boxHook = std::move(hook);
}

}  // namespace testing_support
