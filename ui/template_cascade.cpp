// Template 130, the WIFI cascade parameter dialog. Its ids are its own: several numbers name other
// controls in the main window's template.

#include "ui/cascade_dlg.h"
#include "ui/templates.h"
#include "window/resource.h"

using win::IDC_STATIC;
using win::Kind;

// clang-format off
const win::DialogTemplate g_templateCascade = {
    IDD_CASCADE_DIALOG, "WIFI级联参数设置", "宋体", 10, 398, 306, 0x80C800C0,
    {
        {IDC_CASCADE_READ, Kind::PushButton, "读取级联参数", {}, 42, 10, 51, 18, 0x50010000},
        {1008, Kind::ComboBox, "", {"11BG", "11B", "11G", "11BGN", "11N"}, 130, 69, 75, 54, 0x50210002},
        {1001, Kind::Edit, "", {}, 130, 50, 75, 12, 0x50810080},
        {IDC_STATIC, Kind::Label, "设备网络名称(SSID):", {}, 48, 51, 82, 11, 0x50020000},
        {IDC_STATIC, Kind::Label, "设备网络模式:", {}, 49, 70, 49, 11, 0x50020000},
        {1009, Kind::ComboBox, "",
         {"AUTO", "CHANNEL1(2412MHZ)", "CHANNEL2(2417MHZ)", "CHANNEL3(2422MHZ)", "CHANNEL4(2427MHZ)",
          "CHANNEL5(2432MHZ)", "CHANNEL6(2437MHZ)", "CHANNEL7(2442MHZ)", "CHANNEL8(2447MHZ)",
          "CHANNEL9(2452MHZ)", "CHANNEL10(2457MHZ)", "CHANNEL11(2462MHZ)"},
         130, 86, 75, 101, 0x50210002},
        {IDC_STATIC, Kind::Label, "无线信道选择:", {}, 53, 87, 50, 11, 0x50020000},
        {IDC_STATIC, Kind::Label, "设备网络认证模式：", {}, 39, 130, 64, 12, 0x50020200},
        {IDC_STATIC, Kind::Label, "设备网络加密算法：", {}, 43, 148, 64, 12, 0x50020200},
        {IDC_STATIC, Kind::Label, "LAN口DHCP功能：", {}, 46, 249, 54, 12, 0x50020200},
        {1056, Kind::Edit, "", {}, 130, 163, 88, 12, 0x50810080},
        {1010, Kind::ComboBox, "", {"OPEN", "SHARED", "WPAPSK"}, 130, 129, 62, 57, 0x50210002},
        {1011, Kind::ComboBox, "", {"启动", "不启用"}, 130, 249, 62, 57, 0x50210002},
        {IDC_STATIC, Kind::Label, "LAN口IP(DHCP网关地址)：", {}, 40, 204, 84, 12, 0x50020200},
        {IDC_STATIC, Kind::Label, "LAN口子网掩码：", {}, 45, 224, 53, 12, 0x50020200},
        {1051, Kind::IpAddress, "", {}, 130, 203, 84, 13, 0x50010000},
        {1052, Kind::IpAddress, "", {}, 130, 224, 84, 13, 0x50010000},
        {IDC_STATIC, Kind::Label, "设备网络密码：", {}, 39, 165, 64, 12, 0x50020200},
        {1012, Kind::ComboBox, "",
         {"NONE", "WEP-H", "WEP-A", "TKIP", "AES", "TKIPAES"},
         130, 146, 62, 87, 0x50210002},
        {IDC_STATIC, Kind::GroupBox, "无线接入点参数", {}, 37, 35, 241, 73, 0x50000007},
        {IDC_STATIC, Kind::GroupBox, "无线接入点加密参数", {}, 37, 111, 241, 70, 0x50000007},
        {IDC_STATIC, Kind::GroupBox, "无线接入点LAN口参数", {}, 37, 186, 241, 57, 0x50000007},
        {IDC_CASCADE_SET_AP, Kind::PushButton, "设置", {}, 220, 68, 51, 18, 0x50010000},
        {IDC_CASCADE_SET_CIPHER, Kind::PushButton, "设置", {}, 220, 139, 51, 18, 0x50010000},
        {IDC_CASCADE_SET_LAN, Kind::PushButton, "设置", {}, 220, 211, 51, 18, 0x50010000},
        {IDC_STATIC, Kind::Icon, "", {}, 11, 8, 20, 20, 0x50000003},
        {1057, Kind::ProgressBar, "", {}, 112, 13, 140, 13, 0x50800001},
        {IDC_CASCADE_SET_DHCP, Kind::PushButton, "设置", {}, 220, 247, 51, 18, 0x50010000},
        {IDC_CASCADE_DEFAULTS, Kind::PushButton, "载入默认", {}, 288, 8, 52, 23, 0x48010000},
    },
};
// clang-format on
