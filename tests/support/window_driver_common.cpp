// The parts of the window driver that only use the window layer's own interface: the presenters
// that answer message boxes and file dialogs, and the waits built on PumpUntil.

#include "tests/support/window_driver.h"

#include <atomic>
#include <thread>

namespace testing_support {

WindowDriver::WindowDriver(win::Dialog& dialog) : m_dialog(dialog) {
    win::SetMessageBoxPresenter([this](const win::MessageBoxRequest& request) {
        m_boxes.push_back(request);
        if (m_whileBoxOpen) {
            m_whileBoxOpen(request);
        }
        if (request.buttons == win::Buttons::YesNo && !m_answers.empty()) {
            win::Answer answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        }
        return request.defaultAnswer;
    });
    win::SetFileDialogPresenter([this](const win::FileDialogRequest& request) -> std::optional<std::string> {
        m_fileDialogs.push_back(request);
        if (m_files.empty()) {
            return std::nullopt;
        }
        std::optional<std::string> path = m_files.front();
        m_files.pop_front();
        return path;
    });
}

WindowDriver::~WindowDriver() {
    win::SetMessageBoxPresenter({});
    win::SetFileDialogPresenter({});
}

void WindowDriver::PumpFor(std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    PumpUntil([until] { return std::chrono::steady_clock::now() >= until; }, span + std::chrono::seconds(1));
}

bool WindowDriver::RunOnWorker(const std::function<void()>& fn, std::chrono::milliseconds timeout) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        fn();
        done = true;
    });
    const bool inTime = PumpUntil([&] { return done.load(); }, timeout);
    worker.join();
    return inTime;
}

bool WindowDriver::AwaitBoxCount(size_t count, std::chrono::milliseconds timeout) {
    return PumpUntil([&] { return m_boxes.size() >= count; }, timeout);
}

}  // namespace testing_support
