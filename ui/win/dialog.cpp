// The Dialog of every backend: data exchange, the message map, the owner rule, the message boxes
// and the Window interface, each over the primitives of dialog_native.h. Every call on the window
// goes through native::Run or Queue, so that from another thread it runs on the window thread.

#include "ui/win/dialog.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "ui/win/dialog_core.h"
#include "ui/win/dialog_native.h"
#include "ui/win/message_box.h"

namespace win {

namespace {

// Dialogs in their modal runs, innermost last (window thread). A dialog without an owner is
// owned by the innermost one, as the framework gives such a dialog the active window.
std::vector<Dialog*> g_running;

// fn() on the window thread; `fallback` when it could not run there. The result lives with the
// job, which may still be running when a cancelled caller has left.
template <class R, class F>
R Read(Dialog::Impl& impl, R fallback, F fn) {
    auto result = std::make_shared<R>(fallback);
    return native::Run(impl, [result, fn] { *result = fn(); }) ? *result : fallback;
}

// Boxes are shown on the window thread, and by whoever asks when there is no application and so
// no window thread to hand them to.
bool ShowsBoxesHere() {
    return native::OnWindowThread() || !native::ApplicationExists();
}

}  // namespace

void DataExchange::Text(int id, std::string& value) {
    if (m_save) {
        value = m_dialog.GetText(id);
    } else {
        m_dialog.SetText(id, value);
    }
}

void Dialog::Core::Command(int id) {
    auto it = commands.find(id);
    if (it != commands.end()) {
        auto handler = it->second;
        handler();
    } else if (id == IDOK) {
        self.OnOK();
    } else if (id == IDCANCEL) {
        self.OnCancel();
    }
}

void Dialog::Core::Message(unsigned message, uintptr_t wParam, intptr_t lParam) {
    auto it = messages.find(message);
    if (it != messages.end()) {
        auto handler = it->second;
        handler(wParam, lParam);
    }
}

void Dialog::Core::Timer(int timerId) {
    if (timerHandler) {
        auto handler = timerHandler;
        handler(timerId);
    }
}

void Dialog::Core::SysCommand(unsigned commandId) {
    self.OnSysCommand(commandId);
}

void Dialog::Core::DropDown(int id) {
    auto it = dropDownHandlers.find(id);
    if (it != dropDownHandlers.end()) {
        auto handler = it->second;
        handler();
    }
}

int Dialog::DoModal() {
    if (!native::OnWindowThread() || native::HasWindow(*m_impl)) {
        return -1;
    }
    Dialog* owner = m_owner && native::HasWindow(*m_owner->m_impl) ? m_owner : nullptr;
    if (!owner && !g_running.empty()) {
        owner = g_running.back();
    }
    core().result = -1;
    core().ended = false;
    g_running.push_back(this);
    const int result = native::RunModal(*m_impl, owner ? owner->m_impl.get() : nullptr);
    g_running.erase(std::find(g_running.begin(), g_running.end(), this));
    return result;
}

bool Dialog::Create() {
    if (!native::OnWindowThread() || native::HasWindow(*m_impl)) {
        return false;
    }
    core().result = -1;
    core().ended = false;
    return native::OpenModeless(*m_impl);
}

void Dialog::DestroyWindow() {
    native::DestroyModeless(*m_impl);
}

void Dialog::EndDialog(int result) {
    native::Run(*m_impl, [this, result] {
        core().result = result;
        core().ended = true;
        native::EndRun(*m_impl, result);
    });
}

bool Dialog::IsOpen() const {
    return native::IsLive(*m_impl);
}

bool Dialog::UpdateData(bool saveAndValidate) {
    return native::Run(*m_impl, [this, saveAndValidate] {
        DataExchange exchange(*this, saveAndValidate);
        DoDataExchange(exchange);
    });
}

void Dialog::MessageBox(const std::string& text, const std::string& caption, Icon icon) {
    MessageBoxWithDetails(text, caption, icon, {});
}

void Dialog::MessageBoxWithDetails(const std::string& text, const std::string& caption, Icon icon,
                                   const std::string& details) {
    MessageBoxRequest request{text, caption, icon, details};
    if (ShowsBoxesHere()) {
        PresentMessageBox(request, m_impl.get());
        return;
    }
    native::Run(*m_impl, [this, request] { PresentMessageBox(request, m_impl.get(), true); });
}

Answer Dialog::AskYesNo(const std::string& text, const std::string& caption, Icon icon,
                        Answer defaultAnswer) {
    MessageBoxRequest request{text, caption,        icon,
                              {},   Buttons::YesNo, defaultAnswer == Answer::Yes ? Answer::Yes : Answer::No};
    if (ShowsBoxesHere()) {
        return PresentMessageBox(request, m_impl.get());
    }
    // A caller released by shutdown gets No: nothing was agreed to.
    return Read(*m_impl, Answer::No,
                [this, request] { return PresentMessageBox(request, m_impl.get(), true); });
}

void Dialog::CancelCrossThreadCalls() {
    core().ReleaseCallers(true);
    native::CloseTrackedBoxes(*m_impl);
}

std::string Dialog::GetText(int id) {
    return Read(*m_impl, std::string(), [this, id] { return native::Text(*m_impl, id); });
}

void Dialog::SetText(int id, const std::string& text) {
    native::Run(*m_impl, [this, id, text] { native::SetText(*m_impl, id, text); });
}

bool Dialog::IsEnabled(int id) {
    return Read(*m_impl, false, [this, id] { return native::Enabled(*m_impl, id); });
}

void Dialog::Enable(int id, bool enable) {
    native::Run(*m_impl, [this, id, enable] { native::Enable(*m_impl, id, enable); });
}

int Dialog::GetCheck(int id) {
    return Read(*m_impl, 0, [this, id] { return native::Check(*m_impl, id); });
}

void Dialog::SetCheck(int id, int state) {
    native::Run(*m_impl, [this, id, state] { native::SetCheck(*m_impl, id, state); });
}

int Dialog::GetCurSel(int id) {
    return Read(*m_impl, -1, [this, id] { return native::CurSel(*m_impl, id); });
}

void Dialog::SetCurSel(int id, int index) {
    native::Run(*m_impl, [this, id, index] { native::SetCurSel(*m_impl, id, index); });
}

IpAddress Dialog::GetAddress(int id) {
    return Read(*m_impl, IpAddress{}, [this, id] { return native::Address(*m_impl, id); });
}

void Dialog::SetAddress(int id, const IpAddress& address) {
    native::Run(*m_impl, [this, id, address] { native::SetAddress(*m_impl, id, address); });
}

void Dialog::SetTimer(int timerId, unsigned milliseconds) {
    native::Queue(*m_impl,
                  [this, timerId, milliseconds] { native::StartTimer(*m_impl, timerId, milliseconds); });
}

// From another thread this returns once the timer has stopped, so no expiry follows it.
void Dialog::KillTimer(int timerId) {
    native::Run(*m_impl, [this, timerId] { native::StopTimer(*m_impl, timerId); });
}

void Dialog::PostMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
    native::Post(*m_impl, message, wParam, lParam);
}

void Dialog::Batch(const std::function<void()>& calls) {
    native::Run(*m_impl, [&calls] { calls(); });
}

bool Dialog::IsVisible(int id) {
    return Read(*m_impl, false, [this, id] { return native::Shown(*m_impl, id); });
}

void Dialog::Show(int id, bool show) {
    native::Run(*m_impl, [this, id, show] { native::Show(*m_impl, id, show); });
}

void Dialog::SetComboItemToolTip(int id, int index, const std::string& text) {
    native::Run(*m_impl, [this, id, index, text] { native::SetComboItemToolTip(*m_impl, id, index, text); });
}

void Dialog::OnCommand(int id, std::function<void()> handler) {
    core().commands[id] = std::move(handler);
}

void Dialog::OnMessage(unsigned message, std::function<void(uintptr_t, intptr_t)> handler) {
    core().messages[message] = std::move(handler);
}

void Dialog::OnTimer(std::function<void(int timerId)> handler) {
    core().timerHandler = std::move(handler);
}

void Dialog::OnComboDropDown(int id, std::function<void()> handler) {
    core().dropDownHandlers[id] = std::move(handler);
}

void Dialog::AppendWindowMenuItem(unsigned commandId, const std::string& text) {
    native::Run(*m_impl, [this, commandId, text] { native::AppendWindowMenuItem(*m_impl, commandId, text); });
}

void Dialog::SetEnterEndsDialog(bool ends) {
    core().enterEndsDialog = ends;
}

}  // namespace win
