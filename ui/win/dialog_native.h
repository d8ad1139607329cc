#pragma once
// What each backend (qt/, win32/) supplies to the Dialog written once in dialog.cpp: which
// thread is the window thread, how a call reaches it, the window's run, and one primitive per
// operation on a control. Unless a comment says otherwise these run on the window thread; an id
// that names no control reads as empty and is otherwise ignored.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "ui/win/dialog.h"

namespace win::native {

// The application exists and this is its thread: windows are made and boxes shown here.
bool OnWindowThread();
// An application exists at all; without one a message box has no window thread to go to.
bool ApplicationExists();

// Runs `job` on the window thread while the window is open: at once there; from another thread
// the caller waits (cross_thread_calls.h). False, and the job not run, when no window is open or
// the call was cancelled. Any thread.
bool Run(Dialog::Impl& impl, std::function<void()> job);
// As Run, but a caller on another thread does not wait: the job runs later, in posting order.
void Queue(Dialog::Impl& impl, std::function<void()> job);
// Hands the message to the message map after what was posted or queued before it, even from the
// window thread. After CancelCrossThreadCalls only the window thread still posts. Any thread.
void Post(Dialog::Impl& impl, unsigned message, uintptr_t wParam, intptr_t lParam);
// The window is open and serves calls. Any thread.
bool IsLive(Dialog::Impl& impl);

// A window of a run exists (it may be ending).
bool HasWindow(const Dialog::Impl& impl);
// Creates the window from the template, owned by `owner`'s window (none when null), fills its
// controls (UpdateData(false)), calls OnInitDialog, and runs it modally until EndDialog. The
// EndDialog result, or -1 when the window cannot be created.
int RunModal(Dialog::Impl& impl, Dialog::Impl* owner);
// Creates the window as RunModal does and shows it without a modal run. False when it cannot be
// created.
bool OpenModeless(Dialog::Impl& impl);
// Ends the run: the modal loop returns, or a window made by Create hides and goes once the
// current handler has returned.
void EndRun(Dialog::Impl& impl, int result);
// Ends a window made by Create at once: OnDestroy, then the window goes. Nothing for others.
void DestroyModeless(Dialog::Impl& impl);

// Controls. Texts are UTF-8 with "\r\n" between lines.
std::string Text(Dialog::Impl& impl, int id);
void SetText(Dialog::Impl& impl, int id, const std::string& text);
bool Enabled(Dialog::Impl& impl, int id);  // by its own state, not its parent's
void Enable(Dialog::Impl& impl, int id, bool enable);
bool Shown(Dialog::Impl& impl, int id);  // by its own state, not its parent's
void Show(Dialog::Impl& impl, int id, bool show);
int Check(Dialog::Impl& impl, int id);
void SetCheck(Dialog::Impl& impl, int id, int state);
int CurSel(Dialog::Impl& impl, int id);
void SetCurSel(Dialog::Impl& impl, int id, int index);
std::array<uint8_t, 4> Address(Dialog::Impl& impl, int id);
void SetAddress(Dialog::Impl& impl, int id, const std::array<uint8_t, 4>& address);
void SetComboItemToolTip(Dialog::Impl& impl, int id, int index, const std::string& text);

// Windows timers: periodic, and no shorter than the system's minimum.
void StartTimer(Dialog::Impl& impl, int timerId, unsigned milliseconds);
// No expiry of the timer follows, not even one already waiting.
void StopTimer(Dialog::Impl& impl, int timerId);
void AppendWindowMenuItem(Dialog::Impl& impl, unsigned commandId, const std::string& text);

// A real message box owned by `owner`'s window (none when null); the answer once it is dismissed,
// No when a Yes/No box is closed without one. `tracked`: shown for a caller on another thread,
// so listed for CloseTrackedBoxes while it runs.
Answer ShowMessageBox(const MessageBoxRequest& request, Dialog::Impl* owner, bool tracked);
// Dismisses the tracked boxes of `impl`: OK for a message, No for a question.
void CloseTrackedBoxes(Dialog::Impl& impl);

}  // namespace win::native
