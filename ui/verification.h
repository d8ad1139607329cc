#pragma once
// Verification of the terminal's stored parameters against the form, as a sequence on the window
// thread driven by replies and reply timeouts, never by a blocking wait. Each request is set only
// after the previous one's reply or timeout.
//
// "下载并校验" first downloads the sets in scope (with the checks of buttons 1041 and 1046), then
// reads them back; "校验设备参数" only reads back. Step replies go through the reply capture into
// a scratch copy, never into the form, and show no result box. The comparison is field by field
// between the payload the form would send now and the payload read back; the password is compared
// but never shown.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "params/net_params.h"
#include "params/run_params.h"

class Link;
class ReplyCapture;
struct TerminalParams;
namespace win {
class Dialog;
}

class Verification {
public:
    enum class Mode { VerifyOnly, DownloadAndVerify };
    // The sets read or loaded since the port was opened.
    struct Scope {
        bool network = false;
        bool running = false;
    };
    // What one run found: the steps done, the failed step's message (empty when none failed),
    // and the differing fields as rows of (label, form value, terminal value).
    struct Outcome {
        std::vector<std::string> steps;
        std::string failure;
        std::vector<std::vector<std::string>> differences;
        bool compared = false;
    };

    // onEnd runs on the window thread when a run ends, however it ends.
    // Sends its requests on link, stores a download's running set into terminal as button 1041
    // does, and takes its replies through capture.
    Verification(win::Dialog& dlg, Link& link, TerminalParams& terminal, ReplyCapture& capture,
                 std::function<void(const Outcome&)> onEnd);

    bool Running() const { return m_running; }
    // Starts a run; false, with a box saying why, when it cannot start.
    bool Start(Mode mode, Scope scope, bool runParamsRead);
    // WM_CAPTURED_REPLY.
    void OnCapturedReply(uint32_t step);
    // After the reply timer gave up on `pendingCode`.
    void OnTimeout(uint32_t pendingCode);
    // The port was closed: the run ends without a result.
    void Abort();

    static const char* Caption(Mode mode);

private:
    enum class Action { WriteNet, WriteRun, ReadNet, ReadRun };
    static const char* StepName(Action action);

    void Next();
    void Finish(const std::string& failure);
    void Compare();

    win::Dialog& m_dlg;
    Link& m_link;
    TerminalParams& m_terminal;
    ReplyCapture& m_capture;
    std::function<void(const Outcome&)> m_onEnd;
    bool m_running = false;
    Mode m_mode = Mode::VerifyOnly;
    std::vector<Action> m_actions;
    size_t m_current = 0;
    uint32_t m_step = 0;  // grows with every request, so a late reply never matches a later step
    std::optional<NetParamsRecord> m_readNet;
    std::optional<RunParamsRecord> m_readRun;
    Outcome m_outcome;
};
