#pragma once
// The part of a dialog's toolkit side that no toolkit decides: the message map, the state of the
// current run, and the service of calls from other threads. Each backend's Dialog::Impl extends
// it with its window.

#include <cstdint>
#include <functional>
#include <map>

#include "ui/win/cross_thread_calls.h"
#include "ui/win/dialog.h"

namespace win {

struct Dialog::Core : CrossThreadCalls {
    explicit Core(Dialog& dialog) : self(dialog) {}

    // Message map dispatch, window thread. A handler is copied before it runs, so that it may
    // replace itself.
    void Command(int id);  // a click; IDOK and IDCANCEL fall back to OnOK and OnCancel
    void Message(unsigned message, uintptr_t wParam, intptr_t lParam);
    void Timer(int timerId);
    void SysCommand(unsigned commandId);
    void DropDown(int id);
    // The framework's calls at the ends of a run, made by the backends.
    bool InitDialog() { return self.OnInitDialog(); }
    void Destroying() { self.OnDestroy(); }

    Dialog& self;
    std::map<int, std::function<void()>> commands;
    std::map<unsigned, std::function<void(uintptr_t, intptr_t)>> messages;
    std::function<void(int)> timerHandler;
    std::map<int, std::function<void()>> dropDownHandlers;
    bool enterEndsDialog = true;

    // The run, window thread only.
    int result = -1;
    bool ended = false;
    bool modeless = false;  // made by Create
};

}  // namespace win
