// Each template as the window shows it: the controls in template order with id, kind, text or
// list items and initial state, the tab order as the Tab key walks it, the frame, and a few
// places in dialog units. The expectations are written out from the console's documented layout,
// not read back from the template tables.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/dialogs/dialog_harness.h"
#include "ui/about_dlg.h"
#include "ui/alarm_dlg.h"
#include "ui/cascade_dlg.h"
#include "ui/templates.h"

namespace {

using win::Kind;
// Short aliases keep each expectation row on one line. DB is the default push button. IP is the IP
// address control, whose text the row check never compares.
constexpr Kind PB = Kind::PushButton, DB = Kind::DefPushButton, CK = Kind::CheckBox, ED = Kind::Edit,
               CO = Kind::ComboBox, GB = Kind::GroupBox, LA = Kind::Label, IC = Kind::Icon,
               PR = Kind::ProgressBar, IP = Kind::IpAddress;
// One flag stands for both states, because the row check compares isVisibleTo and isEnabledTo
// against the same value. A control that is hidden but enabled would therefore fail either way.
constexpr bool V = true;   // shown and enabled
constexpr bool H = false;  // hidden and disabled

// One row of a template, compared by position with the window's Controls(). Labels, frames and the
// icon carry id -1. For combo and IP address rows the text is not checked.
struct Expected {
    int id;
    Kind kind;
    const char* text;  // combo boxes: see the list items
    bool shown;
};
using Items = std::map<int, std::vector<std::string>>;

// A rectangle in dialog units. It is converted with the window's base units and must equal the
// widget's geometry exactly.
struct Place {
    int id, x, y, cx, cy;
};

// One parameterised case per template. make builds a fresh dialog for each test, so no state
// passes between tests. cx and cy are the frame size in dialog units. items is keyed by combo id,
// tabOrder must match TabOrder as a whole, and places is only a sample of controls.
struct TemplateCase {
    const char* name;
    std::function<std::unique_ptr<win::Dialog>()> make;
    const char* caption;
    int cx, cy;
    bool minimizeBox;
    std::vector<Expected> controls;
    Items items;
    std::vector<int> tabOrder;
    std::vector<Place> places;
};

// clang-format off
const std::vector<Expected> kMainControls = {
    {-1, GB, "网络参数", V}, {-1, GB, "基本参数", V}, {-1, GB, "设备参数", V}, {1000, PB, "读取网络参数", V},
    {-1, GB, "网络目标参数", V}, {1001, ED, "", V}, {-1, LA, "目标端口：", V}, {-1, LA, "目标IP(域名)：", V},
    {1002, ED, "", V}, {1003, PB, "设置", H}, {-1, GB, "WIFI目标路由器SSID参数", V}, {-1, LA, "目标路由器SSID：", V},
    {1004, ED, "", V}, {1005, PB, "设置", H}, {-1, LA, "目标路由器认证模式：", H}, {-1, LA, "目标路由器加密算法：", H},
    {-1, LA, "目标路由器登陆密码：", V}, {1006, ED, "", V}, {1008, CO, "", H}, {1009, CO, "", H}, {1010, CO, "", V},
    {-1, LA, "串口号：", V}, {1007, PB, "打开串口", V}, {1011, PB, "设置", H}, {-1, GB, "WIFI-WAN口参数", V},
    {-1, LA, "IP获取方式：", V}, {1012, CO, "", V}, {-1, LA, "本地IP：", V}, {-1, LA, "子网掩码：", V},
    {-1, LA, "网关地址：", V}, {1016, PB, "设置", H}, {1017, PB, "进入配置模式", H}, {1018, PB, "进入工作模式", V},
    {-1, LA, "当前状态：", V}, {1019, ED, "", V}, {-1, LA, "终端地址：", V}, {1020, ED, "", V},
    {-1, LA, "登录帧间隔时间：", V}, {1021, ED, "", V}, {-1, LA, "心跳帧间隔时间：", V}, {1022, ED, "", V},
    {-1, LA, "主动上送帧间隔时间：", V}, {1023, ED, "", V}, {1024, CO, "", H}, {1025, ED, "", H}, {1027, CO, "", H},
    {1028, CO, "", H}, {1029, CO, "", H}, {1031, CO, "", H}, {1032, ED, "", H}, {1033, ED, "", H},
    {1034, ED, "", H}, {1035, ED, "", H}, {1036, ED, "", H}, {1037, ED, "", H}, {1038, ED, "", H},
    {1039, ED, "", H}, {1040, PB, "读取运行参数", V}, {1041, PB, "配置运行参数", V}, {1026, PB, "LAN口设置", H},
    {1042, CK, "设置级联参数", H}, {1044, ED, "", V}, {1030, PB, "重启设备", H}, {1043, PB, "连接设备", V},
    {1045, PB, "清除", V}, {1013, IP, "", V}, {1014, IP, "", V}, {1015, IP, "", V}, {1049, PR, "", H},
    {-1, LA, "00000001~99999999", V}, {-1, LA, "S (1~60000S)", V}, {-1, LA, "S (1~60000S)", V},
    {-1, LA, "S (1~60000S)", V}, {1058, PB, "AP+STA模式", H}, {1059, PB, "配置为STA模式", H},
    {1060, LA, "未配置", H}, {1061, LA, "未配置", H}, {1062, PB, "一键配置", H}, {1064, PB, "报警参数", H},
    {1046, PB, "下载网络参数", V}, {1065, ED, "", V}, {1066, ED, "", V}, {1067, ED, "", V}, {1068, ED, "", V},
    {1069, ED, "", V}, {1070, ED, "", V}, {1071, ED, "", V}, {1072, ED, "", V}, {-1, LA, "温度：", V},
    {-1, LA, "湿度：", V}, {-1, LA, "上限", V}, {-1, LA, "下限", V}, {-1, LA, "回差", V}, {-1, LA, "偏差", V},
    {1073, CK, "温度上限报警使能", V}, {1074, CK, "温度下限报警使能", V}, {1075, CK, "湿度上限报警使能", V},
    {1076, CK, "湿度下限报警使能", V}, {1077, ED, "", V}, {-1, LA, "设备数据记录间隔（分）", V}, {1078, CO, "", V},
    {-1, LA, "数据记录模式", V}, {1079, CK, "设备中存储的数据主动上传", V},
};
// Every CO row in kMainControls needs an entry here; a missing one stops that case at the
// ASSERT_NE in the row check. The repeated "不存储" in 1078 is checked on its own in
// CountsAndEditKinds.
const Items kMainItems = {
    {1008, {"OPEN", "SHARED", "WPAPSK", "WPA2PSK"}},
    {1009, {"NONE", "WEP-H", "WEP-A", "TKIP", "AES"}},
    {1010, {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9", "COM10"}},
    {1012, {"静态IP", "动态获取IP"}},
    {1024, {"温湿度探头", "ModBus温湿度传感器", "0~5V温湿度变送器", "0~10V温湿度变送器", "0~10mA温湿度变送器", "4~20mA温湿度变送器"}},
    {1027, {"8", "9"}},
    {1028, {"NONE", "ODD", "EVEN"}},
    {1029, {"0", "1", "2"}},
    {1031, {"1", "2", "3", "4", "5", "6", "7", "8"}},
    {1078, {"不存储", "不存储", "连续存储", "自动存储"}},
};
// Ids 1008 to 1012 recur from the main template but name other lists here. Each dialog is checked
// on its own, so the ids never meet.
const std::vector<Expected> kCascadeControls = {
    {1050, PB, "读取级联参数", V}, {1008, CO, "", V}, {1001, ED, "", V}, {-1, LA, "设备网络名称(SSID):", V},
    {-1, LA, "设备网络模式:", V}, {1009, CO, "", V}, {-1, LA, "无线信道选择:", V}, {-1, LA, "设备网络认证模式：", V},
    {-1, LA, "设备网络加密算法：", V}, {-1, LA, "LAN口DHCP功能：", V}, {1056, ED, "", V}, {1010, CO, "", V},
    {1011, CO, "", V}, {-1, LA, "LAN口IP(DHCP网关地址)：", V}, {-1, LA, "LAN口子网掩码：", V}, {1051, IP, "", V},
    {1052, IP, "", V}, {-1, LA, "设备网络密码：", V}, {1012, CO, "", V}, {-1, GB, "无线接入点参数", V},
    {-1, GB, "无线接入点加密参数", V}, {-1, GB, "无线接入点LAN口参数", V}, {1053, PB, "设置", V}, {1054, PB, "设置", V},
    {1026, PB, "设置", V}, {-1, IC, "", V}, {1057, PR, "", V}, {1027, PB, "设置", V}, {1058, PB, "载入默认", H},
};
// clang-format on

Items CascadeItems() {
    // The channel list for 1009 is built below and added after this initialiser.
    Items items = {
        {1008, {"11BG", "11B", "11G", "11BGN", "11N"}},
        {1010, {"OPEN", "SHARED", "WPAPSK"}},
        {1011, {"启动", "不启用"}},
        {1012, {"NONE", "WEP-H", "WEP-A", "TKIP", "AES", "TKIPAES"}},
    };
    // "AUTO", then the eleven channels from 2412 MHz in steps of 5 MHz.
    std::vector<std::string> channels{"AUTO"};
    // Worked example: n = 1 gives "CHANNEL1(2412MHZ)" and n = 11 gives "CHANNEL11(2462MHZ)", since
    // 2407 + 5·11 = 2462.
    for (int n = 1; n <= 11; ++n) {
        channels.push_back("CHANNEL" + std::to_string(n) + "(" + std::to_string(2407 + 5 * n) + "MHZ)");
    }
    // With "AUTO" in front, the list holds twelve items.
    items[1009] = channels;
    return items;
}

// Per channel: its frame, the four labels, the four edits; the two buttons follow channel 1.
std::vector<Expected> AlarmControls() {
    // Eight channels of one frame, four labels and four edits make 72 rows. The two buttons bring
    // the total to 74.
    std::vector<Expected> controls;
    // The vector is static so that the c_str() pointers stored in Expected.text stay valid after
    // this function returns. A local vector would leave them pointing at freed strings.
    static const std::vector<std::string> frames = {"通道1", "通道2", "通道3", "通道4",
                                                    "通道5", "通道6", "通道7", "通道8"};
    for (int n = 1; n <= 8; ++n) {
        controls.push_back({-1, GB, frames[n - 1].c_str(), V});
        // The string literals have static storage, so storing their pointers is fine.
        for (const char* label : {"温度上限:", "温度下限:", "湿度上限:", "湿度下限:"}) {
            controls.push_back({-1, LA, label, V});
        }
        for (int i = 0; i < 4; ++i) {
            // Worked example: channel 1 gets 1001 to 1004, and channel 8 gets 1001 + 28 + i, which
            // is 1029 to 1032.
            controls.push_back({1001 + 4 * (n - 1) + i, ED, "", V});
        }
        if (n == 1) {
            controls.push_back({1063, PB, "上传报警参数", V});
            controls.push_back({1064, PB, "下载报警参数", V});
        }
    }
    return controls;
}

std::vector<int> AlarmTabOrder() {
    // The two buttons come right after channel 1's edits in the template, so Tab reaches them
    // before channel 2. The result is 6 + 28 = 34 ids.
    std::vector<int> order = {1001, 1002, 1003, 1004, 1063, 1064};
    for (int id = 1005; id <= 1032; ++id) {
        order.push_back(id);
    }
    return order;
}

// In each case the tab order lists the shown controls that are not labels, frames, icons or
// progress bars, in template order. Hidden ones such as 1003 and the progress bars 1049 and 1057
// are absent. CascadeItems, AlarmControls and AlarmTabOrder run once, when this array is
// initialised.
const TemplateCase kCases[] = {
    {"Main",
     [] { return std::make_unique<win::Dialog>(g_templateConfig); },
     "Quorvane V1.0",
     607,
     391,
     true,
     kMainControls,
     kMainItems,
     {1000, 1001, 1002, 1004, 1006, 1010, 1007, 1012, 1018, 1019, 1020, 1021, 1022,
      1023, 1040, 1041, 1044, 1043, 1045, 1013, 1014, 1015, 1046, 1065, 1066, 1067,
      1068, 1069, 1070, 1071, 1072, 1073, 1074, 1075, 1076, 1077, 1078, 1079},
     {{1000, 21, 15, 61, 21}, {1019, 479, 23, 104, 86}, {1013, 106, 274, 85, 13}, {1079, 312, 363, 112, 10}}},
    {"About",
     [] { return std::make_unique<CAboutDlg>(); },
     "关于 Quorvane",
     235,
     55,
     false,
     {{-1, IC, "", V},
      {-1, LA, "Quorvane 3.1 版", V},
      {-1, LA, "Copyright (C) 2026", V},
      {1, DB, "确定", V},
      {-1, LA, "Taldrix环境监控专家", V}},
     {},
     {1},
     {{1, 178, 7, 50, 14}}},
    {"Cascade",
     [] { return std::make_unique<CCascadeDlg>(); },
     "WIFI级联参数设置",
     398,
     306,
     false,
     kCascadeControls,
     CascadeItems(),
     {1050, 1008, 1001, 1009, 1056, 1010, 1011, 1051, 1052, 1012, 1053, 1054, 1026, 1027},
     {{1050, 42, 10, 51, 18}, {1057, 112, 13, 140, 13}, {1051, 130, 203, 84, 13}}},
    {"Alarm",
     [] { return std::make_unique<CAlarmDlg>(); },
     "通道报警参数设置",
     389,
     204,
     false,
     AlarmControls(),
     {},
     AlarmTabOrder(),
     {{1001, 58, 22, 26, 13}, {1032, 341, 153, 26, 13}, {1063, 116, 178, 47, 19}, {1064, 238, 178, 47, 19}}},
};

// gtest finds this overload through the argument's namespace, so failure messages name the
// template instead of dumping the struct.
void PrintTo(const TemplateCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture holds no state. Each test takes its case from GetParam() and builds its own dialog.
class TemplateTest : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(TemplateTest, ControlsInTemplateOrder) {
    const TemplateCase& c = GetParam();
    auto dlg = c.make();
    // A fatal assertion inside the steps returns only from the lambda. RunModal then cancels the
    // dialog that was left open, so the test still ends.
    ui_test::RunModal(*dlg, [&] {
        win::DialogWindow& window = ui_test::WindowOf(*dlg);
        const auto& controls = window.Controls();
        // Sizes are asserted first so that c.controls[i] below stays in range.
        ASSERT_EQ(controls.size(), c.controls.size());
        for (size_t i = 0; i < controls.size(); ++i) {
            const win::Control& control = controls[i];
            const Expected& e = c.controls[i];
            // The trace numbers rows from 1 to match the reading order of the table.
            SCOPED_TRACE("row " + std::to_string(i + 1) + ", id " + std::to_string(e.id));
            EXPECT_EQ(control.id, e.id);
            EXPECT_TRUE(ui_test::HasKind(control.widget, e.kind));
            // isVisibleTo judges the widget relative to the window, so the result does not depend
            // on whether the window itself is mapped offscreen.
            EXPECT_EQ(control.widget->isVisibleTo(&window), e.shown);
            EXPECT_EQ(control.widget->isEnabledTo(&window), e.shown);
            if (e.kind == CO) {
                auto it = c.items.find(e.id);
                // A combo without listed items ends this test's steps here rather than comparing
                // against nothing.
                ASSERT_NE(it, c.items.end());
                EXPECT_EQ(ui_test::ItemsOf(control), it->second);
                // The list is filled and nothing is selected: the edit field starts empty.
                EXPECT_EQ(static_cast<QComboBox*>(control.widget)->currentIndex(), -1);
                EXPECT_EQ(ui_test::TextOf(control), "");
            } else if (e.kind != IP) {
                EXPECT_EQ(ui_test::TextOf(control), e.text);
            }
        }
    });
}

TEST_P(TemplateTest, TabKeyFollowsTemplateOrder) {
    const TemplateCase& c = GetParam();
    auto dlg = c.make();
    // Comparing whole vectors makes a missing, extra or reordered tab stop fail equally.
    ui_test::RunModal(*dlg, [&] { EXPECT_EQ(ui_test::TabOrder(*dlg), c.tabOrder); });
}

// Worked example: About's 235 × 55 dialog units are converted with the window's base units. It has
// no menu bar, so nothing is added to the height.
TEST_P(TemplateTest, FrameAndPlacesInDialogUnits) {
    const TemplateCase& c = GetParam();
    auto dlg = c.make();
    ui_test::RunModal(*dlg, [&] {
        win::DialogWindow& window = ui_test::WindowOf(*dlg);
        const win::BaseUnits units = window.Units();
        EXPECT_EQ(window.windowTitle().toStdString(), c.caption);
        // A menu bar sits above the template's client area and the window grows by its height.
        const int menuHeight = window.MenuBar() ? window.MenuBar()->height() : 0;
        // Only the Main template carries a menu.
        EXPECT_EQ(window.MenuBar() != nullptr, std::string(c.name) == "Main");
        EXPECT_EQ(window.size(),
                  win::DialogUnitsToPixels(units, 0, 0, c.cx, c.cy).size() + QSize(0, menuHeight));
        // Only Main has a minimize box, and no template has a maximize box.
        EXPECT_EQ(bool(window.windowFlags() & Qt::WindowMinimizeButtonHint), c.minimizeBox);
        EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
        for (const Place& p : c.places) {
            SCOPED_TRACE("id " + std::to_string(p.id));
            EXPECT_EQ(ui_test::WidgetOf(*dlg, p.id)->geometry(),
                      win::DialogUnitsToPixels(units, p.x, p.y, p.cx, p.cy));
        }
    });
}

// The name generator gives test names such as
// Templates/TemplateTest.TabKeyFollowsTemplateOrder/Alarm.
INSTANTIATE_TEST_SUITE_P(Templates, TemplateTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST(MainTemplate, CountsAndEditKinds) {
    win::Dialog dlg(g_templateConfig);
    ui_test::RunModal(dlg, [&] {
        // This count is checked independently of kMainControls, so a row dropped from both the
        // table and the template still fails.
        EXPECT_EQ(ui_test::WindowOf(dlg).Controls().size(), 103u);

        // The record mode's index is what travels, so both "不存储" entries stay.
        std::vector<std::string> modes = ui_test::ItemsOf(ui_test::ControlOf(dlg, 1078));
        ASSERT_EQ(modes.size(), 4u);
        // std::count returns a difference type, which compares fine with the int 2.
        EXPECT_EQ(std::count(modes.begin(), modes.end(), "不存储"), 2);

        // qobject_cast yields null when the widget is not a QLineEdit, and ASSERT_NE stops the
        // steps before that null is used.
        auto* password = qobject_cast<QLineEdit*>(ui_test::WidgetOf(dlg, 1006));
        ASSERT_NE(password, nullptr);
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);

        // 1019 has kind ED in the table but is built as a multi-line QPlainTextEdit. It stays
        // editable, wraps at the widget's width and always shows its vertical scroll bar.
        auto* log = qobject_cast<QPlainTextEdit*>(ui_test::WidgetOf(dlg, 1019));
        ASSERT_NE(log, nullptr);
        EXPECT_FALSE(log->isReadOnly());
        EXPECT_EQ(log->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        EXPECT_EQ(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

        // 1044 is also a QPlainTextEdit, but read-only and without a vertical scroll bar.
        auto* status = qobject_cast<QPlainTextEdit*>(ui_test::WidgetOf(dlg, 1044));
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(status->isReadOnly());
        EXPECT_EQ(status->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

        for (int id : {1073, 1074, 1075, 1076, 1079}) {
            // The id is streamed so that a failure names the check box.
            EXPECT_EQ(ui_test::WidgetOf(dlg, id)->layoutDirection(), Qt::RightToLeft) << id;
        }
    });
}

}  // namespace
