// Template 142, the channel alarm dialog. Template order is tab order: the four edits of channel 1,
// then the two buttons, then the edits of channels 2 to 8. Each channel's group box and labels
// lead its block; they take no focus, so they leave that order alone.

#include "ui/templates.h"
#include "window/resource.h"

using win::IDC_STATIC;
using win::Kind;

// clang-format off
const win::DialogTemplate g_templateAlarm = {
    IDD_ALARM_DIALOG, "通道报警参数设置", "宋体", 10, 389, 204, 0x80C800C0,
    {
        // Channel 1
        {IDC_STATIC, Kind::GroupBox, "通道1", {}, 8, 7, 92, 79, 0x50000007},
        {IDC_STATIC, Kind::Label, "温度上限:", {}, 17, 24, 35, 9, 0x50020000},
        {IDC_STATIC, Kind::Label, "温度下限:", {}, 17, 39, 35, 9, 0x50020000},
        {IDC_STATIC, Kind::Label, "湿度上限:", {}, 17, 53, 35, 9, 0x50020000},
        {IDC_STATIC, Kind::Label, "湿度下限:", {}, 17, 68, 35, 9, 0x50020000},
        {1001, Kind::Edit, "", {}, 58, 22, 26, 13, 0x50810080},
        {1002, Kind::Edit, "", {}, 58, 36, 26, 13, 0x50810080},
        {1003, Kind::Edit, "", {}, 58, 51, 26, 13, 0x50810080},
        {1004, Kind::Edit, "", {}, 58, 66, 26, 13, 0x50810080},
        {IDC_ALARM_UPLOAD, Kind::PushButton, "上传报警参数", {}, 116, 178, 47, 19, 0x50010000},
        {IDC_ALARM_DOWNLOAD, Kind::PushButton, "下载报警参数", {}, 238, 178, 47, 19, 0x50010000},
        // Channel 2
        {IDC_STATIC, Kind::GroupBox, "通道2", {}, 103, 7, 92, 79, 0x50000007},
        {IDC_STATIC, Kind::Label, "温度上限:", {}, 112, 25, 35, 9, 0x50020000},
        {IDC_STATIC, Kind::Label, "温度下限:", {}, 112, 39, 35, 9, 0x50020000},
        {IDC_STATIC, Kind::Label, "湿度上限:", {}, 112, 54, 35, 9, 0x50020000},
        {IDC_STATIC, Kind::Label, "湿度下限:", {}, 112, 69, 35, 9, 0x50020000},
        {1005, Kind::Edit, "", {}, 153, 23, 26, 13, 0x50810080},
        {1006, Kind::Edit, "", {}, 153, 37, 26, 13, 0x50810080},
        {1007, Kind::Edit, "", {}, 153, 52, 26, 13, 0x50810080},
        {1008, Kind::Edit, "", {}, 153, 67, 26, 13, 0x50810080},
        // Channel 3
        {IDC_STATIC, Kind::GroupBox, "通道3", {}, 197, 7, 92, 79, 0x50000007},
        {IDC_STATIC, Kind::Label, "温度上限:", {}, 206, 26, 35, 9, 0x50020000},
        {IDC_STATIC, Kind::Label, "温度下限:", {}, 206, 39, 35, 9, 0x50020000},
        {IDC_STATIC, Kind::Label, "湿度上限:", {}, 206, 55, 35, 9, 0x50020000},
        {IDC_STATIC, Kind::Label, "湿度下限:", {}, 206, 70, 35, 9, 0x50020000},
        {1009, Kind::Edit, "", {}, 247, 23, 26, 13, 0x50810080},
        {1010, Kind::Edit, "", {}, 247, 38, 26, 13, 0x50810080},
        {1011, Kind::Edit, "", {}, 247, 53, 26, 13, 0x50810080},
        {1012, Kind::Edit, "", {}, 247, 68, 26, 13, 0x50810080},
        // Channel 4
        {IDC_STATIC, Kind::GroupBox, "通道4", {}, 291, 7, 92, 79, 0x50000007},
        {IDC_STATIC, Kind::Label, "温度上限:", {}, 300, 26, 35, 9, 0x50020000},
        {IDC_STATIC, Kind::Label, "温度下限:", {}, 300, 39, 35, 9, 0x50020000},
        {IDC_STATIC, Kind::Label, "湿度上限:", {}, 300, 55, 35, 9, 0x50020000},
        {IDC_STATIC, Kind::Label, "湿度下限:", {}, 300, 71, 35, 9, 0x50020000},
        {1013, Kind::Edit, "", {}, 341, 23, 26, 13, 0x50810080},
        {1014, Kind::Edit, "", {}, 341, 39, 26, 13, 0x50810080},
        {1015, Kind::Edit, "", {}, 341, 54, 26, 13, 0x50810080},
        {1016, Kind::Edit, "", {}, 341, 69, 26, 13, 0x50810080},
        // Channel 5
        {IDC_STATIC, Kind::GroupBox, "通道5", {}, 8, 91, 92, 79, 0x50000007},
        {IDC_STATIC, Kind::Label, "温度上限:", {}, 17, 110, 35, 9, 0x50020000},
        {IDC_STATIC, Kind::Label, "温度下限:", {}, 17, 123, 35, 9, 0x50020000},
        {IDC_STATIC, Kind::Label, "湿度上限:", {}, 17, 139, 35, 9, 0x50020000},
        {IDC_STATIC, Kind::Label, "湿度下限:", {}, 17, 155, 35, 9, 0x50020000},
        {1017, Kind::Edit, "", {}, 58, 107, 26, 13, 0x50810080},
        {1018, Kind::Edit, "", {}, 58, 123, 26, 13, 0x50810080},
        {1019, Kind::Edit, "", {}, 58, 139, 26, 13, 0x50810080},
        {1020, Kind::Edit, "", {}, 58, 153, 26, 13, 0x50810080},
        // Channel 6
        {IDC_STATIC, Kind::GroupBox, "通道6", {}, 103, 91, 92, 79, 0x50000007},
        {IDC_STATIC, Kind::Label, "温度上限:", {}, 112, 110, 35, 9, 0x50020000},
        {IDC_STATIC, Kind::Label, "温度下限:", {}, 112, 123, 35, 9, 0x50020000},
        {IDC_STATIC, Kind::Label, "湿度上限:", {}, 112, 139, 35, 9, 0x50020000},
        {IDC_STATIC, Kind::Label, "湿度下限:", {}, 112, 155, 35, 9, 0x50020000},
        {1021, Kind::Edit, "", {}, 153, 107, 26, 13, 0x50810080},
        {1022, Kind::Edit, "", {}, 153, 122, 26, 13, 0x50810080},
        {1023, Kind::Edit, "", {}, 153, 136, 26, 13, 0x50810080},
        {1024, Kind::Edit, "", {}, 153, 152, 26, 13, 0x50810080},
        // Channel 7
        {IDC_STATIC, Kind::GroupBox, "通道7", {}, 197, 91, 92, 79, 0x50000007},
        {IDC_STATIC, Kind::Label, "温度上限:", {}, 206, 109, 35, 9, 0x50020000},
        {IDC_STATIC, Kind::Label, "温度下限:", {}, 206, 122, 35, 9, 0x50020000},
        {IDC_STATIC, Kind::Label, "湿度上限:", {}, 206, 138, 35, 9, 0x50020000},
        {IDC_STATIC, Kind::Label, "湿度下限:", {}, 206, 154, 35, 9, 0x50020000},
        {1025, Kind::Edit, "", {}, 247, 106, 26, 13, 0x50810080},
        {1026, Kind::Edit, "", {}, 247, 122, 26, 13, 0x50810080},
        {1027, Kind::Edit, "", {}, 247, 138, 26, 13, 0x50810080},
        {1028, Kind::Edit, "", {}, 247, 153, 26, 13, 0x50810080},
        // Channel 8
        {IDC_STATIC, Kind::GroupBox, "通道8", {}, 290, 91, 92, 79, 0x50000007},
        {IDC_STATIC, Kind::Label, "温度上限:", {}, 300, 108, 35, 9, 0x50020000},
        {IDC_STATIC, Kind::Label, "温度下限:", {}, 300, 121, 35, 9, 0x50020000},
        {IDC_STATIC, Kind::Label, "湿度上限:", {}, 300, 137, 35, 9, 0x50020000},
        {IDC_STATIC, Kind::Label, "湿度下限:", {}, 300, 153, 35, 9, 0x50020000},
        {1029, Kind::Edit, "", {}, 341, 105, 26, 13, 0x50810080},
        {1030, Kind::Edit, "", {}, 341, 121, 26, 13, 0x50810080},
        {1031, Kind::Edit, "", {}, 341, 137, 26, 13, 0x50810080},
        {1032, Kind::Edit, "", {}, 341, 153, 26, 13, 0x50810080},
    },
};
// clang-format on
