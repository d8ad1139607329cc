// Template 100, the about box.

#include "ui/templates.h"
#include "window/resource.h"

using win::IDC_STATIC;
using win::IDOK;
using win::Kind;

// clang-format off
const win::DialogTemplate g_templateAbout = {
    IDD_ABOUTBOX, "关于 Quorvane", "宋体", 9, 235, 55, 0x80C800C0,
    {
        {IDC_STATIC, Kind::Icon, "", {}, 11, 17, 20, 20, 0x50000003},
        {IDC_STATIC, Kind::Label, "Quorvane 3.1 版", {}, 40, 22, 119, 8, 0x50020080},
        {IDC_STATIC, Kind::Label, "Copyright (C) 2026", {}, 39, 33, 119, 8, 0x50020000},
        {IDOK, Kind::DefPushButton, "确定", {}, 178, 7, 50, 14, 0x50030001},
        {IDC_STATIC, Kind::Label, "Taldrix环境监控专家", {}, 40, 12, 119, 8, 0x50020080},
    },
};
// clang-format on
