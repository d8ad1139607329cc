#pragma once
// Dialog templates as data: the window frame and every control, in template order, with
// positions and sizes in dialog units. Template order is creation order and tab order.

#include <cstdint>
#include <vector>

namespace win {

// Window and control style bits, as stored in the templates.
inline constexpr uint32_t WS_VISIBLE = 0x10000000;
inline constexpr uint32_t WS_DISABLED = 0x08000000;
inline constexpr uint32_t WS_BORDER = 0x00800000;
inline constexpr uint32_t WS_VSCROLL = 0x00200000;
inline constexpr uint32_t WS_GROUP = 0x00020000;
inline constexpr uint32_t WS_TABSTOP = 0x00010000;
inline constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;  // window styles share bit values
inline constexpr uint32_t WS_SYSMENU = 0x00080000;
inline constexpr uint32_t BS_DEFPUSHBUTTON = 0x0001;
inline constexpr uint32_t BS_LEFTTEXT = 0x0020;
inline constexpr uint32_t ES_MULTILINE = 0x0004;
inline constexpr uint32_t ES_PASSWORD = 0x0020;
inline constexpr uint32_t ES_AUTOHSCROLL = 0x0080;
inline constexpr uint32_t ES_READONLY = 0x0800;
inline constexpr uint32_t CBS_SORT = 0x0100;
inline constexpr uint32_t SS_NOPREFIX = 0x0080;
inline constexpr uint32_t SS_CENTERIMAGE = 0x0200;

inline constexpr int IDC_STATIC = -1;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

enum class Kind {
    PushButton,
    DefPushButton,
    CheckBox,
    Edit,      // single- or multi-line by ES_MULTILINE, masked by ES_PASSWORD, read-only by ES_READONLY
    ComboBox,  // drop-down with an edit field
    GroupBox,
    Label,
    Icon,  // the application icon
    ProgressBar,
    IpAddress,
    ListView,  // report view: columns, rows of texts, multiple selection
};

struct ControlTemplate {
    int id;  // IDC_STATIC for controls without one
    Kind kind;
    const char* text;                // UTF-8; empty for none
    std::vector<const char*> items;  // initial list of a combo box, in order
    int x, y, cx, cy;                // dialog units
    uint32_t style;                  // visibility and enabling come from WS_VISIBLE and WS_DISABLED
};

// One item of a drop-down menu. A separator has id 0 and no text.
struct MenuItemTemplate {
    int id;                // sent as a command, like a button click
    const char* text;      // UTF-8, "&" before the mnemonic
    const char* shortcut;  // "Ctrl+O" and the like; empty for none
    bool enabled;
};

// One drop-down of the menu bar.
struct MenuTemplate {
    const char* text;
    std::vector<MenuItemTemplate> items;
};

struct DialogTemplate {
    int resourceId;
    const char* caption;
    const char* fontFace;
    int pointSize;
    int cx, cy;      // dialog units
    uint32_t style;  // WS_MINIMIZEBOX here asks for a minimize box
    std::vector<ControlTemplate> controls;
    // A menu bar above the client area, empty for none. The controls keep their places below it
    // and the window grows by its height.
    std::vector<MenuTemplate> menu = {};
};

}  // namespace win
