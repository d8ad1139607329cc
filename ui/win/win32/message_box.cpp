// The Win32 backend's message boxes.

#include <algorithm>

#include "ui/win/dialog_native.h"
#include "ui/win/win32/dialog_impl.h"
#include "ui/win/win32/wide_text.h"

namespace win {

namespace {

// MessageBoxW does not return its window, and closing a box shown for a worker needs it: a CBT
// hook lists the box when it is first activated, then removes itself, so boxes that open later
// inside this one are not taken for it.
struct BoxCatch {
    HHOOK hook = nullptr;
    std::vector<HWND>* open = nullptr;
    HWND box = nullptr;
};
thread_local BoxCatch* t_catch = nullptr;

LRESULT CALLBACK CatchBox(int code, WPARAM wParam, LPARAM lParam) {
    BoxCatch* target = t_catch;
    HHOOK hook = target ? target->hook : nullptr;
    if (target && code == HCBT_ACTIVATE) {
        target->box = reinterpret_cast<HWND>(wParam);
        target->open->push_back(target->box);
        UnhookWindowsHookEx(target->hook);
        target->hook = nullptr;
        t_catch = nullptr;
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

UINT IconFlag(Icon icon) {
    switch (icon) {
        case Icon::Information:
            return MB_ICONINFORMATION;
        case Icon::Error:
            return MB_ICONERROR;
        case Icon::Warning:
            return MB_ICONWARNING;
        case Icon::Exclamation:
            return MB_ICONEXCLAMATION;
    }
    return 0;
}

// Dismisses a box: OK for a message, No for a question.
void CloseMessageBox(HWND box) {
    if (box && IsWindow(box)) {
        // A Yes/No box has no OK button; IDCANCEL would be ignored without a Cancel button too.
        const bool question = GetDlgItem(box, IDYES) != nullptr;
        SendMessageW(box, WM_COMMAND, question ? IDNO : IDOK, 0);
    }
}

}  // namespace

namespace native {

Answer ShowMessageBox(const MessageBoxRequest& request, Dialog::Impl* ownerImpl, bool tracked) {
    HWND owner = ownerImpl ? ownerImpl->window : nullptr;
    std::vector<HWND>* open = tracked && ownerImpl ? &ownerImpl->crossThreadBoxes : nullptr;
    // The message box has no expandable part: the details follow the text after a blank line.
    std::string text = request.text;
    if (!request.details.empty()) {
        text += "\r\n\r\n" + request.details;
    }
    const std::wstring wideText = Widen(text);
    const std::wstring wideCaption = Widen(request.caption);
    const bool question = request.buttons == Buttons::YesNo;
    UINT flags = IconFlag(request.icon) | (owner ? MB_APPLMODAL : MB_TASKMODAL);
    if (question) {
        flags |= MB_YESNO | (request.defaultAnswer == Answer::No ? MB_DEFBUTTON2 : MB_DEFBUTTON1);
    }

    BoxCatch target;
    BoxCatch* outer = t_catch;
    if (open) {
        target.open = open;
        target.hook = SetWindowsHookExW(WH_CBT, CatchBox, nullptr, GetCurrentThreadId());
        t_catch = target.hook ? &target : nullptr;
    }
    const int button = MessageBoxW(owner, wideText.c_str(), wideCaption.c_str(), flags);
    if (target.hook) {
        UnhookWindowsHookEx(target.hook);
    }
    t_catch = outer;
    if (open && target.box) {
        open->erase(std::remove(open->begin(), open->end(), target.box), open->end());
    }
    if (!question) {
        return Answer::Ok;
    }
    return button == IDYES ? Answer::Yes : Answer::No;
}

void CloseTrackedBoxes(Dialog::Impl& impl) {
    auto boxes = impl.crossThreadBoxes;
    for (HWND box : boxes) {
        CloseMessageBox(box);
    }
}

}  // namespace native

}  // namespace win
