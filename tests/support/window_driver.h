#pragma once
// Drives a dialog of the window layer on the real toolkit (offscreen in tests, a virtual display
// in the demo): runs it modally with a script inside its modal loop, keeps the window served
// while the script waits, clicks buttons as the mouse does and answers message boxes through the
// presenter seam.
//
// Window thread only, after the application object exists. The script runs on the window thread,
// so every wait must go through PumpUntil or PumpFor: a worker calling into the window needs that
// thread to carry out its calls.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/win/dialog.h"
#include "ui/win/file_dialog.h"

class QWidget;

namespace testing_support {

// The status box of a connected terminal that is ready, in configuration or in working mode.
inline constexpr const char* kReadyConfig = "设备已连接\r\n设备就绪 \r\n设备处于配置模式";
inline constexpr const char* kReadyWork = "设备已连接\r\n设备就绪 \r\n设备处于工作模式";

class WindowDriver {
public:
    // From construction to destruction every message box of the process is recorded and
    // answered at once instead of being shown (with its default button unless an answer was
    // queued), and every file dialog is recorded and answered from the queue of file answers
    // (Cancel when it is empty).
    explicit WindowDriver(win::Dialog& dialog);
    ~WindowDriver();
    WindowDriver(const WindowDriver&) = delete;
    WindowDriver& operator=(const WindowDriver&) = delete;

    // The modal result when the script left the dialog running and the driver ended it.
    static constexpr int kEndedByDriver = 4242;

    // Runs the dialog modally with `script` inside its modal loop, then ends the run unless the
    // script did. Returns the modal result.
    int Run(const std::function<void()>& script) { return Run(m_dialog, script); }
    // The same for another dialog, before, after or inside the run of the driver's own.
    int Run(win::Dialog& dialog, const std::function<void()>& script);

    // Serves the window until `done` holds; false when the timeout passed first. `done` is
    // checked after every event and at least once a millisecond.
    bool PumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Serves the window for a while, for checks that something does not happen.
    void PumpFor(std::chrono::milliseconds span);
    // Runs `fn` on a thread of its own and serves the window until it is done, since its calls
    // into the window wait for this thread; false when it took longer than the timeout (the
    // thread is joined all the same).
    bool RunOnWorker(const std::function<void()>& fn,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // The widget of control `id` in the running window, or null. Qt backend only.
    QWidget* Widget(int id) const;
    QWidget* Window() const;
    // Clicks button `id` as the mouse does, so nothing happens while it is disabled. False when
    // the window has no such button.
    [[nodiscard]] bool Click(int id);
    // Chooses menu item `id` as the mouse does, so nothing happens while it is disabled. False
    // when the window has no such item.
    [[nodiscard]] bool ChooseMenuItem(int id);

    // Answers for the next Yes/No questions, in order.
    void QueueAnswer(win::Answer answer) { m_answers.push_back(answer); }
    // Answers for the next file dialogs, in order; nullopt is Cancel.
    void QueueFile(std::optional<std::string> path) { m_files.push_back(std::move(path)); }
    const std::vector<win::FileDialogRequest>& FileDialogs() const { return m_fileDialogs; }

    // Input as the user gives it, the same on every backend. Keys go to the control that has the
    // focus, through the dialog's keyboard handling.
    enum class Key { Enter, KeypadEnter, Escape, Tab, Left, Down, End, F4 };
    void Focus(int id) { Focus(m_dialog, id); }
    void Focus(win::Dialog& dialog, int id);
    [[nodiscard]] bool HasFocus(int id) const;
    // Field `field` (0-3) of IP address control `id`, as a click into it; FocusedField tells
    // which field has the focus, -1 for none.
    void FocusField(int id, int field);
    [[nodiscard]] int FocusedField(int id) const;
    void Press(Key key, bool control = false);
    // Ctrl and a letter key ('A'-'Z').
    void PressControl(char letter);
    // Characters typed into the focused control; "\b" is Backspace.
    void Type(const std::string& text);
    // A click on the close box of the dialog's frame.
    void CloseBox(win::Dialog& dialog);
    // The dialog's window exists, and exists and is shown.
    [[nodiscard]] static bool HasWindow(win::Dialog& dialog);
    [[nodiscard]] static bool Shown(win::Dialog& dialog);
    // The window of `owned` is owned by that of `owner`.
    [[nodiscard]] static bool Owns(win::Dialog& owner, win::Dialog& owned);
    // The list entries of combo box `id`, in the order shown.
    [[nodiscard]] std::vector<std::string> ComboItems(int id) const;
    // The clipboard's text, line breaks as "\n".
    [[nodiscard]] static std::string Clipboard();
    static void SetClipboard(const std::string& text);
    // Drops the list of combo box `id` down, as a click on its arrow does, and closes it again.
    void DropDown(int id);
    // Chooses an item that the dialog appended to its window menu.
    void ChooseWindowMenuItem(unsigned commandId);
    // A call from another thread is waiting for the window thread to carry it out.
    [[nodiscard]] bool CallPending() const;

    // The boxes shown so far, oldest first.
    const std::vector<win::MessageBoxRequest>& Boxes() const { return m_boxes; }
    bool AwaitBoxCount(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Called inside the presenter, while the box counts as open (a worker that showed it waits).
    void SetWhileBoxOpen(std::function<void(const win::MessageBoxRequest&)> hook) {
        m_whileBoxOpen = std::move(hook);
    }

private:
    win::Dialog& m_dialog;
    std::vector<win::MessageBoxRequest> m_boxes;
    std::deque<win::Answer> m_answers;
    std::deque<std::optional<std::string>> m_files;
    std::vector<win::FileDialogRequest> m_fileDialogs;
    std::function<void(const win::MessageBoxRequest&)> m_whileBoxOpen;
};

}  // namespace testing_support
