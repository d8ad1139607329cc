// The menu bar of a dialog: built from the template when the window is created, with its
// shortcuts in an accelerator table that the message filter applies.

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "ui/win/win32/dialog_impl.h"
#include "ui/win/win32/wide_text.h"

namespace win {

namespace {

// Open windows of the layer, window thread.
std::vector<Dialog::Impl*> g_open;
bool g_filtering = false;  // IsDialogMessage calls the filter again

// "Ctrl+O", "Ctrl+Shift+S", "F5", "Del": false for a shortcut this parser does not know.
bool ParseShortcut(const std::string& text, ACCEL* accel) {
    accel->fVirt = FVIRTKEY;
    size_t start = 0;
    std::string key;
    while (true) {
        const size_t plus = text.find('+', start);
        const std::string part =
            text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        if (plus == std::string::npos) {
            key = part;
            break;
        }
        if (part == "Ctrl") {
            accel->fVirt |= FCONTROL;
        } else if (part == "Shift") {
            accel->fVirt |= FSHIFT;
        } else if (part == "Alt") {
            accel->fVirt |= FALT;
        } else {
            return false;
        }
        start = plus + 1;
    }
    if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
        accel->key = static_cast<WORD>(std::toupper(static_cast<unsigned char>(key[0])));
        return true;
    }
    if (key == "Del" || key == "Delete") {
        accel->key = VK_DELETE;
        return true;
    }
    if (key.size() >= 2 && key[0] == 'F' && std::isdigit(static_cast<unsigned char>(key[1]))) {
        const int n = std::stoi(key.substr(1));
        if (n >= 1 && n <= 12) {
            accel->key = static_cast<WORD>(VK_F1 + n - 1);
            return true;
        }
    }
    return false;
}

Dialog::Impl* OpenImplOf(HWND root) {
    auto it = std::find_if(g_open.begin(), g_open.end(),
                           [root](Dialog::Impl* impl) { return impl->window == root; });
    return it == g_open.end() ? nullptr : *it;
}

// Enter without Ctrl, typed into a multi-line edit of `dialog` that does not take Enter itself.
bool EnterInPlainMultiLineEdit(HWND dialog, const MSG& msg) {
    if (msg.message != WM_KEYDOWN || msg.wParam != VK_RETURN || (GetKeyState(VK_CONTROL) & 0x8000) ||
        GetParent(msg.hwnd) != dialog) {
        return false;
    }
    wchar_t name[8] = {};
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(msg.hwnd, GWL_STYLE));
    return GetClassNameW(msg.hwnd, name, 8) && lstrcmpiW(name, L"Edit") == 0 && (style & ES_MULTILINE) &&
           !(style & ES_WANTRETURN);
}

}  // namespace

void Dialog::Impl::CreateMenuBar() {
    const DialogTemplate& tpl = self.Template();
    if (tpl.menu.empty()) {
        return;
    }
    HMENU bar = CreateMenu();
    std::vector<ACCEL> shortcuts;
    for (const MenuTemplate& drop : tpl.menu) {
        HMENU popup = CreatePopupMenu();
        for (const MenuItemTemplate& item : drop.items) {
            if (item.id == 0) {
                AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
                continue;
            }
            std::string text = item.text ? item.text : "";
            ACCEL accel{};
            if (item.shortcut && *item.shortcut) {
                text += std::string("\t") + item.shortcut;
                if (ParseShortcut(item.shortcut, &accel)) {
                    accel.cmd = static_cast<WORD>(item.id);
                    shortcuts.push_back(accel);
                }
            }
            AppendMenuW(popup, MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED),
                        static_cast<UINT_PTR>(item.id), Widen(text).c_str());
        }
        AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), Widen(drop.text).c_str());
    }
    SetMenu(window, bar);
    if (!shortcuts.empty()) {
        accelerators = CreateAcceleratorTableW(shortcuts.data(), static_cast<int>(shortcuts.size()));
    }
    // The controls keep their places below the bar: the window grows by its height.
    RECT frame{0, 0, tpl.cx, tpl.cy};
    MapDialogRect(window, &frame);
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), TRUE,
                       static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Dialog::Impl::MenuCommand(int id) {
    HMENU bar = window ? GetMenu(window) : nullptr;
    const UINT state = bar ? GetMenuState(bar, static_cast<UINT>(id), MF_BYCOMMAND) : static_cast<UINT>(-1);
    if (state == static_cast<UINT>(-1)) {
        return false;
    }
    if (state & (MF_GRAYED | MF_DISABLED)) {
        return true;
    }
    auto it = commands.find(id);
    if (it != commands.end()) {
        auto handler = it->second;
        handler();
    }
    return true;
}

LRESULT CALLBACK Dialog::Impl::MessageFilter(int code, WPARAM wParam, LPARAM lParam) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (code >= 0 && msg && msg->hwnd && !g_filtering) {
        HWND root = GetAncestor(msg->hwnd, GA_ROOT);
        Impl* impl = OpenImplOf(root);
        if (impl && impl->accelerators && TranslateAcceleratorW(root, impl->accelerators, msg)) {
            return TRUE;
        }
        if (impl && EnterInPlainMultiLineEdit(root, *msg)) {
            // As in a one-line edit: the dialog's default push button, IDOK without one. The
            // system's edit only passes Enter on to a default button that exists as a control.
            const LRESULT defId = SendMessageW(root, DM_GETDEFID, 0, 0);
            const int id = HIWORD(defId) == DC_HASDEFID ? LOWORD(defId) : IDOK;
            SendMessageW(root, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(root, id)));
            return TRUE;
        }
        if (impl && impl->modeless) {
            g_filtering = true;
            const BOOL handled = IsDialogMessageW(root, msg);
            g_filtering = false;
            if (handled) {
                return TRUE;
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void Dialog::EnableMenuItem(int id, bool enable) {
    m_impl->Do([id, enable](HWND window) {
        if (HMENU bar = GetMenu(window)) {
            const UINT was = ::EnableMenuItem(bar, static_cast<UINT>(id),
                                              MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
            // Redrawn only for a change: under Wine a redraw of the bar takes tens of milliseconds,
            // and the console sets its items on every connect reply while the link worker waits.
            const bool wasEnabled = (was & (MF_GRAYED | MF_DISABLED)) == 0;
            if (was != static_cast<UINT>(-1) && wasEnabled != enable) {
                DrawMenuBar(window);
            }
        }
    });
}

bool Dialog::IsMenuItemEnabled(int id) {
    return m_impl->Call(false, [id](HWND window) {
        HMENU bar = GetMenu(window);
        const UINT state =
            bar ? GetMenuState(bar, static_cast<UINT>(id), MF_BYCOMMAND) : static_cast<UINT>(-1);
        return state != static_cast<UINT>(-1) && !(state & (MF_GRAYED | MF_DISABLED));
    });
}

void RememberOpenWindow(Dialog::Impl* impl) {
    if (std::find(g_open.begin(), g_open.end(), impl) == g_open.end()) {
        g_open.push_back(impl);
    }
}

void ForgetOpenWindow(Dialog::Impl* impl) {
    g_open.erase(std::remove(g_open.begin(), g_open.end(), impl), g_open.end());
}

}  // namespace win
