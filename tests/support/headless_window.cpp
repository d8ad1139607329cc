/*
 * Keeps each control's state in a map keyed by id, all behind one mutex. A getter on an id never
 * set returns a default instead of failing: empty text, enabled, check 0, selection -1, or a
 * default-built address. Timers record an arm count and a running flag, and posted messages and
 * boxes are appended in order; tests read them back as copies. MessageBox copies the hook under
 * the lock and calls it after releasing the lock, so the hook may call back into this window.
 */
#include "tests/support/headless_window.h"

namespace win {

std::string HeadlessWindow::GetText(int id) {
    std::lock_guard lock(m_mutex);
    auto it = m_text.find(id);
    return it == m_text.end() ? std::string() : it->second;
}

void HeadlessWindow::SetText(int id, const std::string& text) {
    std::lock_guard lock(m_mutex);
    m_text[id] = text;
}

bool HeadlessWindow::IsEnabled(int id) {
    std::lock_guard lock(m_mutex);
    auto it = m_enabled.find(id);
    // A missing entry counts as enabled, so only an explicit Enable(id, false) disables a control.
    return it == m_enabled.end() || it->second;
}

void HeadlessWindow::Enable(int id, bool enable) {
    std::lock_guard lock(m_mutex);
    m_enabled[id] = enable;
}

int HeadlessWindow::GetCheck(int id) {
    std::lock_guard lock(m_mutex);
    auto it = m_check.find(id);
    return it == m_check.end() ? 0 : it->second;
}

void HeadlessWindow::SetCheck(int id, int state) {
    std::lock_guard lock(m_mutex);
    m_check[id] = state;
}

int HeadlessWindow::GetCurSel(int id) {
    std::lock_guard lock(m_mutex);
    auto it = m_sel.find(id);
    return it == m_sel.end() ? -1 : it->second;
}

void HeadlessWindow::SetCurSel(int id, int index) {
    std::lock_guard lock(m_mutex);
    auto count = m_comboCount.find(id);
    // Example: after SetComboCount(id, 3), index 2 is stored, while 3 or -2 store -1. With no
    // count set, any index of 0 or more is kept.
    bool inList = index >= 0 && (count == m_comboCount.end() || index < count->second);
    m_sel[id] = inList ? index : -1;
}

IpAddress HeadlessWindow::GetAddress(int id) {
    std::lock_guard lock(m_mutex);
    auto it = m_address.find(id);
    return it == m_address.end() ? IpAddress{} : it->second;
}

void HeadlessWindow::SetAddress(int id, const IpAddress& address) {
    std::lock_guard lock(m_mutex);
    m_address[id] = address;
}

void HeadlessWindow::SetTimer(int timerId, unsigned) {
    std::lock_guard lock(m_mutex);
    // operator[] creates the entry on first arming. Re-arming a running timer still adds one, so
    // TimerArmCount counts every SetTimer call; the period is ignored.
    Timer& timer = m_timers[timerId];
    timer.running = true;
    ++timer.arms;
}

void HeadlessWindow::KillTimer(int timerId) {
    std::lock_guard lock(m_mutex);
    // Killing a timer that was never armed still creates an entry, with running false and zero
    // arms.
    m_timers[timerId].running = false;
}

void HeadlessWindow::PostMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
    std::lock_guard lock(m_mutex);
    m_posted.push_back({message, wParam, lParam});
}

void HeadlessWindow::MessageBox(const std::string& text, const std::string& caption, Icon icon) {
    RecordedBox box{text, caption, icon};
    std::function<void(const RecordedBox&)> hook;
    {
        std::lock_guard lock(m_mutex);
        m_boxes.push_back(box);
        // The hook is copied so it can run unlocked (std::mutex is not recursive), and a hook
        // replaced during the call does not affect this box.
        hook = m_boxHook;
    }
    if (hook) {
        hook(box);
    }
}

void HeadlessWindow::SetComboCount(int id, int count) {
    std::lock_guard lock(m_mutex);
    m_comboCount[id] = count;
}

bool HeadlessWindow::TimerRunning(int timerId) const {
    std::lock_guard lock(m_mutex);
    auto it = m_timers.find(timerId);
    return it != m_timers.end() && it->second.running;
}

unsigned HeadlessWindow::TimerArmCount(int timerId) const {
    std::lock_guard lock(m_mutex);
    auto it = m_timers.find(timerId);
    return it == m_timers.end() ? 0 : it->second.arms;
}

// Returns a copy, so the caller can iterate while other threads keep posting.
std::vector<RecordedMessage> HeadlessWindow::Posted() const {
    std::lock_guard lock(m_mutex);
    return m_posted;
}

std::vector<RecordedBox> HeadlessWindow::Boxes() const {
    std::lock_guard lock(m_mutex);
    return m_boxes;
}

void HeadlessWindow::OnMessageBox(std::function<void(const RecordedBox&)> hook) {
    std::lock_guard lock(m_mutex);
    m_boxHook = std::move(hook);
}

}  // namespace win
