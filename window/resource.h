#pragma once
// Resource and control identifiers. Control ids are per dialog: the same number names different
// controls in different dialogs.

// Dialog templates.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_CONFIG_DIALOG = 102;
inline constexpr int IDD_CASCADE_DIALOG = 130;
inline constexpr int IDD_ALARM_DIALOG = 142;
inline constexpr int IDD_TRACE_DIALOG = 150;
inline constexpr int IDD_VERIFY_DIALOG = 151;

// String table and icons.
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDP_SOCKETS_INIT_FAILED = 103;
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDI_APP = 132;

// Window-menu command of the About item; ids 16 to 31 all open the about box.
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;

// The main window's menu bar.
inline constexpr int ID_FILE_OPEN_PROFILE = 32771;    // "打开配置文件(&O)..."
inline constexpr int ID_FILE_SAVE_PROFILE = 32772;    // "保存配置文件(&S)..."
inline constexpr int ID_APP_EXIT = 32773;             // "退出(&X)"
inline constexpr int ID_DEVICE_VERIFY = 32774;        // "校验设备参数(&V)"
inline constexpr int ID_DEVICE_WRITE_VERIFY = 32775;  // "下载并校验(&W)"
inline constexpr int ID_TOOLS_TRACE = 32776;          // "通信记录(&T)"
inline constexpr int ID_HELP_ABOUT = 32777;           // "关于 Quorvane(&A)..."

// Main window (template 102).
inline constexpr int IDC_READ_NET = 1000;         // "读取网络参数"
inline constexpr int IDC_TARGET_PORT = 1001;      // edit
inline constexpr int IDC_TARGET_HOST = 1002;      // edit
inline constexpr int IDC_TRIM_TARGET = 1003;      // hidden "设置"
inline constexpr int IDC_ROUTER_SSID = 1004;      // edit
inline constexpr int IDC_SET_1005 = 1005;         // hidden "设置"
inline constexpr int IDC_ROUTER_PASSWORD = 1006;  // password edit
inline constexpr int IDC_OPEN_PORT = 1007;        // "打开串口" / "关闭串口"
inline constexpr int IDC_AUTH_MODE = 1008;        // hidden combo
inline constexpr int IDC_CIPHER = 1009;           // hidden combo
inline constexpr int IDC_PORT_LIST = 1010;        // "COM1" .. "COM10"
inline constexpr int IDC_SET_1011 = 1011;         // hidden "设置"
inline constexpr int IDC_IP_MODE = 1012;          // "静态IP", "动态获取IP"
inline constexpr int IDC_LOCAL_IP = 1013;         // IP address control
inline constexpr int IDC_SUBNET_MASK = 1014;      // IP address control
inline constexpr int IDC_GATEWAY = 1015;          // IP address control
inline constexpr int IDC_SET_1016 = 1016;         // hidden "设置"
inline constexpr int IDC_CONFIG_MODE = 1017;      // hidden "进入配置模式"
inline constexpr int IDC_WORK_MODE = 1018;        // "进入工作模式"
inline constexpr int IDC_LOG = 1019;              // log box
inline constexpr int IDC_TERMINAL_ADDRESS = 1020;
inline constexpr int IDC_LOGIN_INTERVAL = 1021;
inline constexpr int IDC_HEARTBEAT_INTERVAL = 1022;
inline constexpr int IDC_UPLOAD_INTERVAL = 1023;
inline constexpr int IDC_LAN_SETTINGS = 1026;   // hidden "LAN口设置"
inline constexpr int IDC_RESTART = 1030;        // hidden "重启设备"
inline constexpr int IDC_READ_RUN = 1040;       // "读取运行参数"
inline constexpr int IDC_WRITE_RUN = 1041;      // "配置运行参数"
inline constexpr int IDC_CASCADE_CHECK = 1042;  // hidden "设置级联参数"
inline constexpr int IDC_CONNECT = 1043;        // "连接设备"
inline constexpr int IDC_STATUS = 1044;         // status box
inline constexpr int IDC_CLEAR_LOG = 1045;      // "清除"
inline constexpr int IDC_WRITE_NET = 1046;      // "下载网络参数"
inline constexpr int IDC_PROGRESS = 1049;       // hidden progress bar
inline constexpr int IDC_AP_STA = 1058;         // hidden "AP+STA模式"
inline constexpr int IDC_STA = 1059;            // hidden "配置为STA模式"
inline constexpr int IDC_ONE_KEY = 1062;        // hidden "一键配置"
inline constexpr int IDC_ALARM_PARAMS = 1064;   // hidden "报警参数"
inline constexpr int IDC_TEMP_UPPER = 1065;
inline constexpr int IDC_TEMP_LOWER = 1066;
inline constexpr int IDC_TEMP_HYSTERESIS = 1067;
inline constexpr int IDC_TEMP_DEVIATION = 1068;
inline constexpr int IDC_HUM_UPPER = 1069;
inline constexpr int IDC_HUM_LOWER = 1070;
inline constexpr int IDC_HUM_HYSTERESIS = 1071;
inline constexpr int IDC_HUM_DEVIATION = 1072;
inline constexpr int IDC_TEMP_UPPER_ALARM = 1073;
inline constexpr int IDC_TEMP_LOWER_ALARM = 1074;
inline constexpr int IDC_HUM_UPPER_ALARM = 1075;
inline constexpr int IDC_HUM_LOWER_ALARM = 1076;
inline constexpr int IDC_RECORD_INTERVAL = 1077;
inline constexpr int IDC_RECORD_MODE = 1078;
inline constexpr int IDC_UPLOAD_STORED = 1079;

// Channel alarm dialog (template 142): channel n uses 1001 + 4(n - 1) to 1004 + 4(n - 1).
inline constexpr int IDC_ALARM_FIRST_EDIT = 1001;
inline constexpr int IDC_ALARM_UPLOAD = 1063;    // "上传报警参数"
inline constexpr int IDC_ALARM_DOWNLOAD = 1064;  // "下载报警参数"

// Frame trace window (template 150).
inline constexpr int IDC_TRACE_LIST = 1001;
inline constexpr int IDC_TRACE_SAVE = 1002;   // "保存(&S)..."
inline constexpr int IDC_TRACE_COPY = 1003;   // "复制(&C)"
inline constexpr int IDC_TRACE_CLEAR = 1004;  // "清除(&L)"

// Verification result dialog (template 151).
inline constexpr int IDC_VERIFY_SUMMARY = 1001;
inline constexpr int IDC_VERIFY_LIST = 1002;

// The console's private window messages, one registry so that no two share an id.
inline constexpr unsigned WM_LINK_BUTTONS = 0x0400 + 11;    // the worker's button-state codes
inline constexpr unsigned WM_CAPTURED_REPLY = 0x0400 + 12;  // verification's reply was captured
