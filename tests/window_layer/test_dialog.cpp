/*
 * Defines the four dialog templates declared in the header, and the TestDialog overrides that let
 * a test watch a dialog's life. Each override records its step name in steps before doing anything
 * else, so a test can check the order of exchange, init and destroy. OnOK and OnCancel count the
 * call first and then hand over to Dialog's own handling. g_bare and g_withMenu share
 * kListControls, so they hold the same controls and differ only by the menu bar.
 */
#include "tests/window_layer/test_dialog.h"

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

// Shared by g_bare and g_withMenu, so any difference a test sees between those two templates comes
// from the menu bar alone.
const std::vector<win::ControlTemplate> kListControls = {
    {ID_EDIT, Kind::Edit, "", {}, 10, 10, 60, 13, 0x50810080},
    {ID_LIST, Kind::ListView, "", {}, 10, 30, 180, 80, 0x50810000},
};
const win::DialogTemplate g_bare = {902, "列表", "宋体", 9, 200, 120, 0x90CA00C0, kListControls};
// One 文件 menu of four entries. The entry with id 0 and empty text sits between 保存 and 锁定, and the
// false flag on ID_MENU_LOCKED matches the disabled last item that the header describes.
const win::DialogTemplate g_withMenu = {
    903, "列表", "宋体", 9, 200, 120, 0x90CA00C0, kListControls,
    {
        {"文件(&F)", {{ID_MENU_OPEN, "打开(&O)...", "Ctrl+O", true},
                      {ID_MENU_SAVE, "保存(&S)...", "Ctrl+S", true},
                      {0, "", "", true},
                      {ID_MENU_LOCKED, "锁定(&L)", "Ctrl+L", false}}},
    },
};
// clang-format on

bool TestDialog::OnInitDialog() {
    steps.push_back("init");
    // When onInit is set, it replaces Dialog::OnInitDialog entirely and its return value becomes
    // the result. "init" is recorded in either case.
    return onInit ? onInit() : Dialog::OnInitDialog();
}

void TestDialog::OnOK() {
    // The call is counted before delegating, so the count is already in place whatever the base
    // class does next.
    ++oks;
    Dialog::OnOK();
}

void TestDialog::OnCancel() {
    ++cancels;
    Dialog::OnCancel();
}

void TestDialog::DoDataExchange(win::DataExchange& dx) {
    steps.push_back("exchange");
    // Scanning the template keeps dx.Text away from templates that lack ID_LOG. g_everyKind and
    // g_plain exchange log; g_bare and g_withMenu never do.
    for (const auto& control : Template().controls) {
        if (control.id == ID_LOG) {
            dx.Text(ID_LOG, log);
        }
    }
}

void TestDialog::OnDestroy() {
    // "destroy" is recorded before the callback runs, so a callback that inspects steps already
    // sees it.
    steps.push_back("destroy");
    if (onDestroy) {
        onDestroy();
    }
}

}  // namespace wintest
