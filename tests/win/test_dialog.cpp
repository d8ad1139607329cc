/*
 * Defines the two dialog templates the tests share, the TestDialog overrides that record calls,
 * and the helpers that reach into a dialog's window and run test code inside its modal loop.
 * RunModal arms a zero-delay single-shot timer and then enters DoModal, so the body runs only once
 * the modal loop is processing events. If the body leaves the dialog open, RunModal ends it with
 * kLeftOpen. RunOnWorker keeps processing window-thread events while its thread runs, because a
 * worker's calls wait for the window thread to carry them out.
 */
#include "tests/win/test_dialog.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

namespace wintest {

using win::IDC_STATIC;
using win::Kind;

// clang-format off
const win::DialogTemplate g_everyKind = {
    900, "每种控件", "宋体", 9, 220, 160, 0x80C800C0,
    {
        {IDC_STATIC, Kind::GroupBox, "框架", {}, 4, 4, 212, 150, 0x50000007},
        {ID_BUTTON, Kind::PushButton, "按钮", {}, 10, 20, 40, 13, 0x50010000},
        {win::IDOK, Kind::DefPushButton, "确定", {}, 60, 20, 40, 13, 0x50030001},
        {ID_CHECK, Kind::CheckBox, "复选", {}, 110, 20, 60, 10, 0x50010023},
        {IDC_STATIC, Kind::Label, "名称(&N)：", {}, 10, 40, 30, 9, 0x50020200},
        {ID_EDIT, Kind::Edit, "初始", {}, 45, 38, 50, 13, 0x50810080},
        {ID_PASSWORD, Kind::Edit, "", {}, 100, 38, 50, 13, 0x508100A0},
        {ID_LOG, Kind::Edit, "", {}, 10, 56, 80, 30, 0x50A10004},
        {ID_STATUS, Kind::Edit, "", {}, 100, 56, 80, 30, 0x50810804},
        {ID_COMBO, Kind::ComboBox, "", {"COM2", "COM1", "COM10"}, 10, 90, 50, 60, 0x50210002},
        {ID_SORTED, Kind::ComboBox, "", {"b", "a", "C"}, 70, 90, 50, 60, 0x50210102},
        {IDC_STATIC, Kind::Icon, "", {}, 130, 90, 20, 20, 0x50000003},
        {ID_PROGRESS, Kind::ProgressBar, "", {}, 10, 110, 60, 10, 0x50800001},
        {ID_IP, Kind::IpAddress, "", {}, 80, 110, 85, 13, 0x50010000},
        {ID_HIDDEN_BUTTON, Kind::PushButton, "隐藏", {}, 10, 125, 20, 10, 0x48010000},
        {ID_HIDDEN_EDIT, Kind::Edit, "", {}, 40, 125, 20, 10, 0x48810080},
        {ID_LITERAL, Kind::Label, "A&&B", {}, 70, 125, 40, 8, 0x50020080},
    },
};

const win::DialogTemplate g_plain = {
    901, "普通", "宋体", 9, 160, 80, 0x90CA00C0,
    {
        {ID_EDIT, Kind::Edit, "", {}, 10, 10, 60, 13, 0x50810080},
        {ID_BUTTON, Kind::PushButton, "按钮", {}, 80, 10, 40, 13, 0x50010000},
        {ID_LOG, Kind::Edit, "", {}, 10, 30, 100, 40, 0x50A10004},
    },
};
// clang-format on

bool TestDialog::OnInitDialog() {
    // "init" is recorded before onInit runs, so steps shows the order even when onInit replaces
    // the base OnInitDialog.
    steps.push_back("init");
    return onInit ? onInit() : Dialog::OnInitDialog();
}

void TestDialog::OnOK() {
    ++oks;
    Dialog::OnOK();
}

void TestDialog::OnCancel() {
    ++cancels;
    Dialog::OnCancel();
}

// "exchange" is recorded on every call, so each UpdateData adds another entry. Only the log is
// exchanged, and only when the template has ID_LOG; g_bare and g_withMenu do not.
void TestDialog::DoDataExchange(win::DataExchange& dx) {
    steps.push_back("exchange");
    for (const auto& control : Template().controls) {
        if (control.id == ID_LOG) {
            dx.Text(ID_LOG, log);
        }
    }
}

void TestDialog::OnDestroy() {
    steps.push_back("destroy");
    if (onDestroy) {
        onDestroy();
    }
}

// Window and ControlOf dereference without checking, so they may only be used while the window
// exists and the id is in the template.
win::DialogWindow& Window(win::Dialog& dlg) {
    return *dlg.impl()->window;
}

const win::Control& ControlOf(win::Dialog& dlg, int id) {
    return *Window(dlg).Find(id);
}

int RunModal(win::Dialog& dlg, std::function<void()> body) {
    // A timer of this frame, so that it cannot fire into a later test if the run fails.
    QTimer start;
    start.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, [&dlg, &body] {
        body();
        // The ended check keeps a dialog that the body has already ended, but that still reports
        // open, from getting a second EndDialog.
        if (dlg.IsOpen() && !dlg.impl()->ended) {
            dlg.EndDialog(kLeftOpen);
        }
    });
    // The timer can fire only once DoModal's loop processes events, so the body always runs inside
    // the modal run.
    start.start(0);
    return dlg.DoModal();
}

bool WaitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 5000);
}

// WaitFor processes events while it polls done. If fn takes more than 5 s the expectation fails,
// but join still waits for the thread to finish.
void RunOnWorker(const std::function<void()>& fn) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        fn();
        done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done.load(); }));
    worker.join();
}

}  // namespace wintest
