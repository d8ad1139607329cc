// The Window interface and the public calls of a Dialog over its native window. Every call goes
// through Impl::Call, Do or Queue, so that from another thread it runs on the window thread.

#include "ui/win/win32/combo_tips.h"
#include "ui/win/win32/controls.h"
#include "ui/win/win32/dialog_impl.h"
#include "ui/win/win32/message_box.h"
#include "ui/win/win32/wide_text.h"

namespace win {

void DataExchange::Text(int id, std::string& value) {
    if (m_save) {
        value = m_dialog.GetText(id);
    } else {
        m_dialog.SetText(id, value);
    }
}

Dialog::Dialog(const DialogTemplate& tpl, Dialog* owner)
    : m_template(tpl), m_owner(owner), m_impl(std::make_unique<Impl>(*this)) {}

Dialog::~Dialog() = default;

void Dialog::EndDialog(int result) {
    m_impl->Do([this, result](HWND window) {
        m_impl->result = result;
        m_impl->ended = true;
        if (m_impl->modeless) {
            ShowWindow(window, SW_HIDE);
            PostMessageW(window, kDestroyModelessMessage, 0, 0);
        } else {
            ::EndDialog(window, result);
        }
    });
}

bool Dialog::IsOpen() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->live != nullptr;
}

bool Dialog::UpdateData(bool saveAndValidate) {
    return m_impl->Call(false, [this, saveAndValidate](HWND) {
        DataExchange exchange(*this, saveAndValidate);
        DoDataExchange(exchange);
        return true;
    });
}

void Dialog::MessageBox(const std::string& text, const std::string& caption, Icon icon) {
    MessageBoxWithDetails(text, caption, icon, {});
}

void Dialog::MessageBoxWithDetails(const std::string& text, const std::string& caption, Icon icon,
                                   const std::string& details) {
    MessageBoxRequest request{text, caption, icon, details};
    if (WindowThreadId() != 0 && GetCurrentThreadId() == WindowThreadId()) {
        PresentMessageBox(request, m_impl->window);
        return;
    }
    m_impl->Do(
        [this, request](HWND window) { PresentMessageBox(request, window, &m_impl->crossThreadBoxes); });
}

Answer Dialog::AskYesNo(const std::string& text, const std::string& caption, Icon icon,
                        Answer defaultAnswer) {
    MessageBoxRequest request{text, caption,        icon,
                              {},   Buttons::YesNo, defaultAnswer == Answer::Yes ? Answer::Yes : Answer::No};
    if (WindowThreadId() != 0 && GetCurrentThreadId() == WindowThreadId()) {
        return PresentMessageBox(request, m_impl->window);
    }
    return m_impl->Call(Answer::No, [this, request](HWND window) {
        return PresentMessageBox(request, window, &m_impl->crossThreadBoxes);
    });
}

void Dialog::CancelCrossThreadCalls() {
    m_impl->ReleaseCallers(true);
    auto boxes = m_impl->crossThreadBoxes;
    for (HWND box : boxes) {
        CloseMessageBox(box);
    }
}

std::string Dialog::GetText(int id) {
    return m_impl->Call(std::string(), [id](HWND window) { return ControlText(window, id); });
}

void Dialog::SetText(int id, const std::string& text) {
    m_impl->Do([id, text](HWND window) { SetControlText(window, id, text); });
}

bool Dialog::IsEnabled(int id) {
    return m_impl->Call(false, [id](HWND window) { return ControlEnabled(window, id); });
}

void Dialog::Enable(int id, bool enable) {
    m_impl->Do([id, enable](HWND window) {
        if (HWND control = GetDlgItem(window, id)) {
            EnableWindow(control, enable ? TRUE : FALSE);
        }
    });
}

int Dialog::GetCheck(int id) {
    return m_impl->Call(0, [id](HWND window) { return ControlCheck(window, id); });
}

void Dialog::SetCheck(int id, int state) {
    m_impl->Do([id, state](HWND window) { SetControlCheck(window, id, state); });
}

int Dialog::GetCurSel(int id) {
    return m_impl->Call(-1, [id](HWND window) { return ControlCurSel(window, id); });
}

void Dialog::SetCurSel(int id, int index) {
    m_impl->Do([id, index](HWND window) { SetControlCurSel(window, id, index); });
}

IpAddress Dialog::GetAddress(int id) {
    return m_impl->Call(IpAddress{}, [id](HWND window) { return ControlAddress(window, id); });
}

void Dialog::SetAddress(int id, const IpAddress& address) {
    m_impl->Do([id, address](HWND window) { SetControlAddress(window, id, address); });
}

void Dialog::SetTimer(int timerId, unsigned milliseconds) {
    // Windows timers are periodic, and SetTimer raises periods below USER_TIMER_MINIMUM to it.
    m_impl->Queue([timerId, milliseconds](HWND window) {
        ::SetTimer(window, static_cast<UINT_PTR>(timerId), milliseconds, nullptr);
    });
}

// From another thread this returns once the timer has stopped; KillTimer also removes an expiry
// already waiting in the queue, so none follows it.
void Dialog::KillTimer(int timerId) {
    m_impl->Do([timerId](HWND window) { ::KillTimer(window, static_cast<UINT_PTR>(timerId)); });
}

void Dialog::Batch(const std::function<void()>& calls) {
    m_impl->Do([&calls](HWND) { calls(); });
}

void Dialog::PostMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
    std::lock_guard lock(m_impl->mutex);
    const bool onWindowThread = GetCurrentThreadId() == WindowThreadId();
    if (m_impl->live && (!m_impl->cancelled || onWindowThread)) {
        Impl* impl = m_impl.get();
        impl->EnqueueLocked([impl, message, wParam, lParam] {
            auto it = impl->messages.find(message);
            if (it != impl->messages.end()) {
                auto handler = it->second;
                handler(wParam, lParam);
            }
        });
    }
}

bool Dialog::IsVisible(int id) {
    return m_impl->Call(false, [id](HWND window) { return ControlShown(window, id); });
}

void Dialog::Show(int id, bool show) {
    m_impl->Do([id, show](HWND window) {
        if (HWND control = GetDlgItem(window, id)) {
            ShowWindow(control, show ? SW_SHOWNA : SW_HIDE);
        }
    });
}

void Dialog::SetComboItemToolTip(int id, int index, const std::string& text) {
    m_impl->Do([this, id, index, text](HWND window) {
        auto& tips = m_impl->comboTips[id];
        if (!tips) {
            tips = std::make_shared<ComboTips>(window, id);
        }
        tips->Set(index, text);
    });
}

void Dialog::OnCommand(int id, std::function<void()> handler) {
    m_impl->commands[id] = std::move(handler);
}

void Dialog::OnMessage(unsigned message, std::function<void(uintptr_t, intptr_t)> handler) {
    m_impl->messages[message] = std::move(handler);
}

void Dialog::OnTimer(std::function<void(int timerId)> handler) {
    m_impl->timerHandler = std::move(handler);
}

void Dialog::OnComboDropDown(int id, std::function<void()> handler) {
    m_impl->dropDownHandlers[id] = std::move(handler);
}

// Each item follows a separator, as the framework's About item does.
void Dialog::AppendWindowMenuItem(unsigned commandId, const std::string& text) {
    m_impl->Do([this, commandId, text](HWND window) {
        HMENU menu = GetSystemMenu(window, FALSE);
        if (!menu) {
            return;
        }
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, commandId, Widen(text).c_str());
        m_impl->windowMenu.push_back(commandId & 0xFFF0);
    });
}

void Dialog::SetEnterEndsDialog(bool ends) {
    m_impl->enterEndsDialog = ends;
}

}  // namespace win
