// Templates 150 and 151: the frame trace window and the verification result.

#include "ui/templates.h"
#include "window/resource.h"

using win::IDC_STATIC;
using win::IDCANCEL;
using win::IDOK;
using win::Kind;

// clang-format off
const win::DialogTemplate g_templateTrace = {
    IDD_TRACE_DIALOG, "通信记录", "宋体", 9, 520, 300, 0x90CA00C0,
    {
        {IDC_TRACE_LIST, Kind::ListView, "", {}, 7, 7, 506, 264, 0x50810000},
        {IDC_TRACE_SAVE, Kind::PushButton, "保存(&S)...", {}, 7, 278, 55, 15, 0x50010000},
        {IDC_TRACE_COPY, Kind::PushButton, "复制(&C)", {}, 68, 278, 55, 15, 0x50010000},
        {IDC_TRACE_CLEAR, Kind::PushButton, "清除(&L)", {}, 129, 278, 55, 15, 0x50010000},
        {IDCANCEL, Kind::PushButton, "关闭", {}, 458, 278, 55, 15, 0x50010000},
    },
};

// Template 151 puts the summary label across the top, the result list under it and one IDOK button
// at the bottom right; its style value is the one the about and alarm templates use, not the trace
// window's.
const win::DialogTemplate g_templateVerify = {
    IDD_VERIFY_DIALOG, "校验结果", "宋体", 9, 330, 220, 0x80C800C0,
    {
        {IDC_VERIFY_SUMMARY, Kind::Label, "", {}, 7, 7, 316, 36, 0x50020000},
        {IDC_VERIFY_LIST, Kind::ListView, "", {}, 7, 46, 316, 146, 0x50810000},
        {IDOK, Kind::DefPushButton, "确定", {}, 273, 199, 50, 14, 0x50030001},
    },
};
// clang-format on
