/*
 * Runs a verification as a chain of link requests driven by replies. Start checks the form and
 * builds the action list, with writes first in download mode and then reads. Next arms the reply
 * capture with a fresh step number and makes one request. OnCapturedReply checks the reply and
 * advances, and OnTimeout ends the run when the timed-out request is the current one. After the
 * last action, Compare diffs the form against what was read, and Finish hands the outcome to the
 * callback.
 */
#include "ui/verification.h"

#include <mutex>

#include "console/reply_capture.h"
#include "link/frame.h"
#include "link/link_engine.h"
#include "params/profile.h"
#include "params/terminal_params.h"
#include "ui/win/dialog.h"

namespace {

// Any command other than the three named maps to PEND_READ_RUN, which is how CMD_READ_RUN is
// covered.
uint32_t PendingOf(uint8_t command) {
    switch (command) {
        case CMD_WRITE_NET:
            return PEND_WRITE_NET;
        case CMD_WRITE_RUN:
            return PEND_WRITE_RUN;
        case CMD_READ_NET:
            return PEND_READ_NET;
        default:
            return PEND_READ_RUN;
    }
}

void AddRows(std::vector<std::vector<std::string>>& rows,
             const std::vector<profile::Difference>& differences) {
    for (const profile::Difference& d : differences) {
        // Rows read label, form value, device value, as Compare passes the form record first.
        rows.push_back({d.label, d.one, d.other});
    }
}

}  // namespace

Verification::Verification(win::Dialog& dlg, Link& link, TerminalParams& terminal, ReplyCapture& capture,
                           std::function<void(const Outcome&)> onEnd)
    : m_dlg(dlg), m_link(link), m_terminal(terminal), m_capture(capture), m_onEnd(std::move(onEnd)) {}

const char* Verification::Caption(Mode mode) {
    return mode == Mode::VerifyOnly ? "校验设备参数" : "下载并校验";
}

const char* Verification::StepName(Action action) {
    switch (action) {
        case Action::WriteNet:
            return "下载网络参数";
        case Action::WriteRun:
            return "下载运行参数";
        case Action::ReadNet:
            return "读取网络参数";
        case Action::ReadRun:
            return "读取运行参数";
    }
    return "";
}

bool Verification::Start(Mode mode, Scope scope, bool runParamsRead) {
    if (m_running) {
        return false;
    }
    const char* caption = Caption(mode);
    if (!scope.network && !scope.running) {
        m_dlg.MessageBox("请先读取设备参数或打开配置文件", caption, win::Icon::Warning);
        return false;
    }
    // The form must pass the checks a download runs; for a download the read-before-download rule
    // of button 1041 holds too. A refused form sends nothing.
    if (mode == Mode::DownloadAndVerify && scope.running && !runParamsRead) {
        m_dlg.MessageBox("请先\"读取运行参数\"然后修改参数后再配置", "提示", win::Icon::Warning);
        return false;
    }
    if (scope.network && !ValidateNetForm(m_dlg)) {
        return false;
    }
    if (scope.running && !RunRecordFromForm(m_dlg)) {
        return false;
    }
    m_mode = mode;
    m_actions.clear();
    // Example: DownloadAndVerify with both sets gives WriteNet, WriteRun, ReadNet, ReadRun;
    // VerifyOnly with only the network set gives just ReadNet.
    if (mode == Mode::DownloadAndVerify) {
        if (scope.network) {
            m_actions.push_back(Action::WriteNet);
        }
        if (scope.running) {
            m_actions.push_back(Action::WriteRun);
        }
    }
    if (scope.network) {
        m_actions.push_back(Action::ReadNet);
    }
    if (scope.running) {
        m_actions.push_back(Action::ReadRun);
    }
    // Per-run state is reset here, but m_step is not: it keeps rising across runs, so a later run
    // does not reuse an earlier step number.
    m_current = 0;
    m_readNet.reset();
    m_readRun.reset();
    m_outcome = {};
    m_running = true;
    Next();
    return true;
}

void Verification::Next() {
    // Reaching the end of the list means every action succeeded.
    if (m_current == m_actions.size()) {
        Compare();
        return;
    }
    // Each request gets a new step number, which the capture and OnCapturedReply both check.
    ++m_step;
    switch (m_actions[m_current]) {
        case Action::WriteNet:
            m_capture.Arm(CMD_WRITE_NET, m_step);
            m_link.LinkRequest(REQ_WRITE_NET);
            break;
        case Action::WriteRun: {
            // Checked at the start; read again now, as button 1041 stores what the form holds.
            std::optional<RunParamsRecord> form = RunRecordFromForm(m_dlg);
            if (!form) {
                Finish(std::string(StepName(Action::WriteRun)) + "：表单参数有误");
                return;
            }
            {
                // The record goes in under runParamsMutex and before LinkRequest, so it is in
                // place when the write is requested.
                std::lock_guard lock(m_terminal.runParamsMutex);
                m_terminal.RunParams = *form;
            }
            m_capture.Arm(CMD_WRITE_RUN, m_step);
            m_link.LinkRequest(REQ_WRITE_RUN);
            break;
        }
        case Action::ReadNet:
            m_capture.Arm(CMD_READ_NET, m_step);
            m_link.LinkRequest(REQ_READ_NET);
            break;
        case Action::ReadRun:
            m_capture.Arm(CMD_READ_RUN, m_step);
            m_link.LinkRequest(REQ_READ_RUN);
            break;
    }
}

void Verification::OnCapturedReply(uint32_t step) {
    std::optional<CapturedReply> reply = m_capture.Collect();
    // A reply for a step that already gave up lands in the scratch copy and goes no further.
    if (!m_running || !reply || reply->step != m_step || step != m_step) {
        return;
    }
    const Action action = m_actions[m_current];
    const std::vector<uint8_t>& payload = reply->payload;
    const char* name = StepName(action);
    if (action == Action::WriteNet || action == Action::WriteRun) {
        // A write counts as accepted only when the first payload byte is nonzero; an empty payload
        // also counts as a refusal.
        if (payload.empty() || payload[0] == 0) {
            Finish(std::string(name) + "失败：设备拒绝了下载");
            return;
        }
    } else if (action == Action::ReadNet) {
        // Shorter payloads fail the step; longer ones are decoded from their start.
        if (payload.size() < NET_PAYLOAD_SIZE) {
            Finish(std::string(name) + "失败：应答不完整");
            return;
        }
        m_readNet = NetRecordFromPayload(payload.data());
    } else {
        if (payload.size() < RUN_PAYLOAD_SIZE) {
            Finish(std::string(name) + "失败：应答不完整");
            return;
        }
        m_readRun = RunRecordFromPayload(payload.data());
    }
    // Passed steps are recorded as they happen, so a failed run's outcome still lists them.
    m_outcome.steps.push_back(std::string(name) + "：成功");
    ++m_current;
    Next();
}

void Verification::OnTimeout(uint32_t pendingCode) {
    // Timeouts while idle, or with no request pending, are ignored.
    if (!m_running || pendingCode == PEND_NONE) {
        return;
    }
    const Action action = m_actions[m_current];
    const uint8_t command = action == Action::WriteNet   ? CMD_WRITE_NET
                            : action == Action::WriteRun ? CMD_WRITE_RUN
                            : action == Action::ReadNet  ? CMD_READ_NET
                                                         : CMD_READ_RUN;
    // A timeout whose code belongs to a different request leaves the run going.
    if (PendingOf(command) == pendingCode) {
        // The capture stays armed: the late reply still goes to the scratch copy and is dropped.
        Finish(std::string(StepName(action)) + "失败：设备应答超时");
    }
}

void Verification::Abort() {
    // Unlike Finish, Abort disarms the capture and does not call the end callback.
    if (m_running) {
        m_running = false;
        ++m_step;
        m_capture.Disarm();
    }
}

void Verification::Compare() {
    std::vector<std::vector<std::string>> rows;
    if (m_readNet) {
        AddRows(rows, profile::Differences(NetRecordFromForm(m_dlg), *m_readNet));
    }
    if (m_readRun) {
        std::optional<RunParamsRecord> form = RunRecordFromForm(m_dlg);
        // The form is read again for the comparison; a bad form ends the run as a failure, with no
        // differences filled in.
        if (!form) {
            Finish("表单参数有误，无法比较运行参数");
            return;
        }
        AddRows(rows, profile::Differences(*form, *m_readRun));
    }
    m_outcome.differences = std::move(rows);
    // A successful run ends with an empty failure text and compared set.
    m_outcome.compared = true;
    Finish({});
}

void Verification::Finish(const std::string& failure) {
    m_running = false;
    // Replies still to come belong to no step.
    ++m_step;
    m_outcome.failure = failure;
    // m_running is already false when the callback runs, so Start can begin a new run from inside
    // it.
    if (m_onEnd) {
        m_onEnd(m_outcome);
    }
}
