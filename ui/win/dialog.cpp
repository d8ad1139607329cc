#include "ui/win/dialog.h"

#include <QApplication>
#include <QThread>
#include <algorithm>

#include "ui/win/combo_box.h"
#include "ui/win/dialog_impl.h"
#include "ui/win/message_box.h"

namespace win {

namespace {

// Dialogs in their modal runs, innermost last (window thread). A dialog without an owner is
// owned by the innermost one, as the framework gives such a dialog the active window.
std::vector<Dialog*> g_running;

bool OnGuiThread() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

void DataExchange::Text(int id, std::string& value) {
    if (m_save) {
        value = m_dialog.GetText(id);
    } else {
        m_dialog.SetText(id, value);
    }
}

void Dialog::Impl::Command(int id) {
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

void Dialog::Impl::Message(unsigned message, uintptr_t wParam, intptr_t lParam) {
    auto it = messages.find(message);
    if (it != messages.end()) {
        auto handler = it->second;
        handler(wParam, lParam);
    }
}

void Dialog::Impl::Timer(int timerId) {
    if (timerHandler) {
        auto handler = timerHandler;
        handler(timerId);
    }
}

void Dialog::Impl::SysCommand(unsigned commandId) {
    self.OnSysCommand(commandId);
}

void Dialog::Impl::DropDown(int id) {
    auto it = dropDownHandlers.find(id);
    if (it != dropDownHandlers.end()) {
        auto handler = it->second;
        handler();
    }
}

Dialog::Dialog(const DialogTemplate& tpl, Dialog* owner)
    : m_template(tpl), m_owner(owner), m_impl(std::make_unique<Impl>(*this)) {}

Dialog::~Dialog() {
    // A window made by Create that is still open goes with its dialog; OnDestroy belongs to the
    // derived class, which is gone by now.
    if (m_impl->modeless && m_impl->window) {
        std::lock_guard lock(m_impl->mutex);
        m_impl->live = nullptr;
    }
    m_impl->ReleaseCallers(true);
}

int Dialog::DoModal() {
    Impl& impl = *m_impl;
    if (!OnGuiThread() || impl.window) {
        return -1;
    }
    Dialog* owner = m_owner && m_owner->m_impl->window ? m_owner : nullptr;
    if (!owner && !g_running.empty()) {
        owner = g_running.back();
    }
    impl.window =
        std::make_unique<DialogWindow>(impl, m_template, owner ? owner->m_impl->window.get() : nullptr);
    impl.result = -1;
    impl.ended = false;
    {
        std::unique_lock lock(impl.mutex);
        impl.Reopen(lock);
        impl.live = impl.window.get();
        impl.windowThread = std::this_thread::get_id();
    }
    g_running.push_back(this);

    UpdateData(false);
    if (OnInitDialog()) {
        impl.window->FocusFirstControl();
    }
    if (!impl.ended) {
        impl.window->exec();
    }
    OnDestroy();

    {
        std::lock_guard lock(impl.mutex);
        impl.live = nullptr;
    }
    impl.ReleaseCallers(false);
    g_running.erase(std::find(g_running.begin(), g_running.end(), this));
    impl.window.reset();
    return impl.result;
}

void Dialog::EndDialog(int result) {
    m_impl->Do([this, result](DialogWindow& window) {
        m_impl->result = result;
        m_impl->ended = true;
        window.done(result);
    });
}

bool Dialog::IsOpen() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->live != nullptr;
}

bool Dialog::UpdateData(bool saveAndValidate) {
    return m_impl->Call(false, [this, saveAndValidate](DialogWindow&) {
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
    if (OnGuiThread()) {
        PresentMessageBox(request, m_impl->window.get());
        return;
    }
    m_impl->Do([this, request](DialogWindow& window) {
        PresentMessageBox(request, &window, &m_impl->crossThreadBoxes);
    });
}

void Dialog::CancelCrossThreadCalls() {
    m_impl->ReleaseCallers(true);
    auto boxes = m_impl->crossThreadBoxes;
    for (const auto& box : boxes) {
        if (box) {
            box->done(QMessageBox::Ok);
        }
    }
}

std::string Dialog::GetText(int id) {
    return m_impl->Call(std::string(), [id](DialogWindow& window) {
        const Control* control = window.Find(id);
        return control ? ControlText(*control).toStdString() : std::string();
    });
}

void Dialog::SetText(int id, const std::string& text) {
    m_impl->Do([id, text](DialogWindow& window) {
        if (const Control* control = window.Find(id)) {
            SetControlText(*control, QString::fromStdString(text));
        }
    });
}

bool Dialog::IsEnabled(int id) {
    return m_impl->Call(false, [id](DialogWindow& window) {
        const Control* control = window.Find(id);
        return control && control->widget->isEnabledTo(&window);
    });
}

void Dialog::Enable(int id, bool enable) {
    m_impl->Do([id, enable](DialogWindow& window) {
        if (const Control* control = window.Find(id)) {
            control->widget->setEnabled(enable);
        }
    });
}

int Dialog::GetCheck(int id) {
    return m_impl->Call(0, [id](DialogWindow& window) {
        const Control* control = window.Find(id);
        return control ? ControlCheck(*control) : 0;
    });
}

void Dialog::SetCheck(int id, int state) {
    m_impl->Do([id, state](DialogWindow& window) {
        if (const Control* control = window.Find(id)) {
            SetControlCheck(*control, state);
        }
    });
}

int Dialog::GetCurSel(int id) {
    return m_impl->Call(-1, [id](DialogWindow& window) {
        const Control* control = window.Find(id);
        return control ? ControlCurSel(*control) : -1;
    });
}

void Dialog::SetCurSel(int id, int index) {
    m_impl->Do([id, index](DialogWindow& window) {
        if (const Control* control = window.Find(id)) {
            SetControlCurSel(*control, index);
        }
    });
}

IpAddress Dialog::GetAddress(int id) {
    return m_impl->Call(IpAddress{}, [id](DialogWindow& window) {
        const Control* control = window.Find(id);
        return control ? ControlAddress(*control) : IpAddress{};
    });
}

void Dialog::SetAddress(int id, const IpAddress& address) {
    m_impl->Do([id, address](DialogWindow& window) {
        if (const Control* control = window.Find(id)) {
            SetControlAddress(*control, address);
        }
    });
}

void Dialog::SetTimer(int timerId, unsigned milliseconds) {
    m_impl->Queue(
        [timerId, milliseconds](DialogWindow& window) { window.StartTimer(timerId, milliseconds); });
}

// From another thread this returns once the timer has stopped, so no expiry follows it.
void Dialog::KillTimer(int timerId) {
    m_impl->Do([timerId](DialogWindow& window) { window.StopTimer(timerId); });
}

void Dialog::PostMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->live && (!m_impl->cancelled || m_impl->OnWindowThreadLocked())) {
        DialogWindow::Post(m_impl->live, message, wParam, lParam);
    }
}

void Dialog::Batch(const std::function<void()>& calls) {
    m_impl->Do([&calls](DialogWindow&) { calls(); });
}

bool Dialog::IsVisible(int id) {
    return m_impl->Call(false, [id](DialogWindow& window) {
        const Control* control = window.Find(id);
        return control && control->widget->isVisibleTo(&window);
    });
}

void Dialog::Show(int id, bool show) {
    m_impl->Do([id, show](DialogWindow& window) {
        if (const Control* control = window.Find(id)) {
            control->widget->setVisible(show);
        }
    });
}

void Dialog::SetComboItemToolTip(int id, int index, const std::string& text) {
    m_impl->Do([id, index, text](DialogWindow& window) {
        const Control* control = window.Find(id);
        auto* combo = control ? dynamic_cast<ComboBox*>(control->widget) : nullptr;
        if (combo && index >= 0 && index < combo->count()) {
            combo->setItemData(index, text.empty() ? QVariant() : QVariant(QString::fromStdString(text)),
                               Qt::ToolTipRole);
        }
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

void Dialog::AppendWindowMenuItem(unsigned commandId, const std::string& text) {
    m_impl->Do([commandId, text](DialogWindow& window) {
        window.AppendWindowMenuItem(commandId, QString::fromStdString(text));
    });
}

void Dialog::SetEnterEndsDialog(bool ends) {
    m_impl->enterEndsDialog = ends;
}

}  // namespace win
