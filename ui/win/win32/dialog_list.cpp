// List views as virtual report views: the rows live in the dialog, and the view asks for the
// texts of the rows it shows (LVN_GETDISPINFO), so a log of 10,000 rows costs nothing to show.

#include <algorithm>

#include "ui/win/win32/dialog_impl.h"
#include "ui/win/win32/wide_text.h"

namespace win {

namespace {

// Returns the control only when its class is the list view class, so each method below does
// nothing for an id that names another kind of control or no control.
HWND ListWindow(HWND dialog, int id) {
    HWND list = GetDlgItem(dialog, id);
    wchar_t name[32] = {};
    return list && GetClassNameW(list, name, 32) && lstrcmpiW(name, WC_LISTVIEWW) == 0 ? list : nullptr;
}

// Starting from -1, LVM_GETNEXTITEM finds the first selected item, then each selected item after
// the previous one, until it returns -1; the rows come out in ascending order.
std::vector<int> SelectedRows(HWND list) {
    std::vector<int> rows;
    int row = -1;
    while ((row = static_cast<int>(
                SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED))) >= 0) {
        rows.push_back(row);
    }
    return rows;
}

// Index -1 clears the selection of every item first, so an empty `rows` leaves nothing selected;
// rows outside the view's item count are skipped.
void SelectRows(HWND list, const std::vector<int>& rows) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    item.state = 0;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    item.state = LVIS_SELECTED;
    for (int row : rows) {
        if (row >= 0 && row < count) {
            SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        }
    }
}

// The selected rows as text, "\r\n" after every line; empty without a selection.
std::string SelectionText(HWND list, const Dialog::Impl::ListData& data) {
    std::string text;
    for (int row : SelectedRows(list)) {
        // A row the view reports but the dialog's rows lack is skipped.
        if (row >= static_cast<int>(data.rows.size())) {
            continue;
        }
        const auto& cells = data.rows[static_cast<size_t>(row)];
        for (size_t i = 0; i < cells.size(); ++i) {
            // The separator goes between cells, not before the first: cells "a" and "b" with the
            // default tab give "a\tb\r\n".
            text += (i ? data.separator : std::string()) + cells[i];
        }
        text += "\r\n";
    }
    return text;
}

void PutOnClipboard(HWND owner, const std::string& text) {
    const std::wstring wide = Widen(text);
    if (!OpenClipboard(owner)) {
        return;
    }
    EmptyClipboard();
    // CF_UNICODETEXT needs the terminating L'\0', hence the extra character.
    const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* target = GlobalLock(memory)) {
            std::copy_n(wide.c_str(), wide.size() + 1, static_cast<wchar_t*>(target));
            GlobalUnlock(memory);
            // Once SetClipboardData succeeds the clipboard owns the memory; it is freed here only
            // when the call fails.
            if (!SetClipboardData(CF_UNICODETEXT, memory)) {
                GlobalFree(memory);
            }
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

std::string Copy(HWND dialog, Dialog::Impl& impl, int id) {
    HWND list = ListWindow(dialog, id);
    if (!list) {
        return {};
    }
    // operator[] makes an entry when none exists, with the tab separator.
    std::string text = SelectionText(list, impl.lists[id]);
    // With no selection the clipboard is left as it was and an empty string is returned.
    if (!text.empty()) {
        PutOnClipboard(dialog, text);
    }
    return text;
}

}  // namespace

void PrepareListViews(HWND dialog, const DialogTemplate& tpl) {
    for (const ControlTemplate& ct : tpl.controls) {
        if (ct.kind == Kind::ListView) {
            if (HWND list = GetDlgItem(dialog, ct.id)) {
                // Mask and value are the same bits, so these two styles are set and the view's
                // other extended styles stay.
                const LPARAM extended = LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES;
                SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
            }
        }
    }
}

INT_PTR Dialog::Impl::Notify(const NMHDR& header) {
    // Only views with an entry in `lists` are served, which are those that one of the list methods
    // has touched; FALSE leaves other notifications to the dialog manager.
    auto it = lists.find(static_cast<int>(header.idFrom));
    if (it == lists.end()) {
        return FALSE;
    }
    ListData& data = it->second;
    if (header.code == LVN_GETDISPINFOW) {
        const auto& info = reinterpret_cast<const NMLVDISPINFOW&>(header);
        const LVITEMW& item = info.item;
        if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
            data.cell.clear();
            // An unknown row or column shows as an empty cell.
            if (item.iItem >= 0 && item.iItem < static_cast<int>(data.rows.size())) {
                const auto& cells = data.rows[static_cast<size_t>(item.iItem)];
                if (item.iSubItem >= 0 && item.iSubItem < static_cast<int>(cells.size())) {
                    data.cell = Widen(cells[static_cast<size_t>(item.iSubItem)]);
                }
            }
            // The text is cut to fit the view's buffer with its terminator: with cchTextMax 4,
            // "hello" becomes "hel".
            const size_t length = std::min(data.cell.size(), static_cast<size_t>(item.cchTextMax - 1));
            std::copy_n(data.cell.c_str(), length, item.pszText);
            item.pszText[length] = L'\0';
        }
        return TRUE;
    }
    if (header.code == LVN_KEYDOWN) {
        const auto& key = reinterpret_cast<const NMLVKEYDOWN&>(header);
        // A negative GetKeyState means Ctrl is down.
        if (key.wVKey == 'C' && GetKeyState(VK_CONTROL) < 0) {
            Copy(window, *this, static_cast<int>(header.idFrom));
        }
        return TRUE;
    }
    return FALSE;
}

void Dialog::SetListColumns(int id, const std::vector<ListColumn>& columns) {
    m_impl->Do([this, id, columns](HWND window) {
        HWND list = ListWindow(window, id);
        if (!list) {
            return;
        }
        // Makes the entry, so that Notify answers this view's text requests even before any row is
        // added.
        m_impl->lists[id];
        HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
        int existing = header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
        // Deleting column 0 once per header item removes every old column.
        while (existing-- > 0) {
            SendMessageW(list, LVM_DELETECOLUMN, 0, 0);
        }
        for (size_t i = 0; i < columns.size(); ++i) {
            // Widths are in dialog units; MapDialogRect turns the rectangle's right edge into
            // pixels.
            RECT width{0, 0, columns[i].width, 0};
            MapDialogRect(window, &width);
            std::wstring heading = Widen(columns[i].heading);
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
            column.pszText = heading.data();
            column.cx = width.right;
            column.iSubItem = static_cast<int>(i);
            SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
        }
    });
}

void Dialog::SetListRowLimit(int id, int limit) {
    m_impl->Do([this, id, limit](HWND window) {
        if (ListWindow(window, id)) {
            // A limit of 0 or less means no limit. It is applied at the next append; rows already
            // over it stay until then.
            m_impl->lists[id].limit = limit;
        }
    });
}

void Dialog::AppendListRows(int id, const std::vector<std::vector<std::string>>& rows) {
    m_impl->Do([this, id, rows](HWND window) {
        HWND list = ListWindow(window, id);
        if (!list || rows.empty()) {
            return;
        }
        Impl::ListData& data = m_impl->lists[id];
        const int before = static_cast<int>(data.rows.size());
        const int top = static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
        const int page = static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
        // The view follows the end when it was empty or the last row was in view: with 100 rows,
        // top 90 and a page of 10 it follows, with top 80 it does not.
        const bool followEnd = before == 0 || top + page >= before;
        data.rows.insert(data.rows.end(), rows.begin(), rows.end());
        size_t dropped = 0;
        if (data.limit > 0 && data.rows.size() > static_cast<size_t>(data.limit)) {
            // With limit 100, 95 rows plus 10 new ones drop the 5 oldest.
            dropped = data.rows.size() - static_cast<size_t>(data.limit);
            data.rows.erase(data.rows.begin(), data.rows.begin() + static_cast<std::ptrdiff_t>(dropped));
        }
        // The selection belongs to rows, not to places: it moves up with them.
        std::vector<int> selection;
        if (dropped) {
            // The view still holds the old rows' places here, before LVM_SETITEMCOUNT; rows that
            // were dropped lose their selection.
            for (int row : SelectedRows(list)) {
                if (row >= static_cast<int>(dropped)) {
                    selection.push_back(row - static_cast<int>(dropped));
                }
            }
        }
        const int count = static_cast<int>(data.rows.size());
        // Without drops, LVSICF_NOSCROLL keeps the scroll position. With drops, every row changes
        // place, so the whole view is repainted.
        SendMessageW(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), dropped ? 0 : LVSICF_NOSCROLL);
        if (dropped) {
            SelectRows(list, selection);
            InvalidateRect(list, nullptr, FALSE);
        }
        if (followEnd) {
            // With follow on, the new last row is scrolled into view.
            SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(count - 1), FALSE);
        }
    });
}

void Dialog::ClearList(int id) {
    m_impl->Do([this, id](HWND window) {
        if (HWND list = ListWindow(window, id)) {
            // The limit and separator stay; only the rows go.
            m_impl->lists[id].rows.clear();
            SendMessageW(list, LVM_SETITEMCOUNT, 0, 0);
        }
    });
}

int Dialog::ListRowCount(int id) {
    // 0 as well when no window is open or the call from another thread is cancelled.
    return m_impl->Call(0, [this, id](HWND window) {
        return ListWindow(window, id) ? static_cast<int>(m_impl->lists[id].rows.size()) : 0;
    });
}

std::vector<std::string> Dialog::ListRow(int id, int row) {
    // An empty row when the index is out of range, the id is no list view, or no window serves the
    // call.
    return m_impl->Call(std::vector<std::string>(), [this, id, row](HWND window) {
        if (!ListWindow(window, id)) {
            return std::vector<std::string>();
        }
        const auto& rows = m_impl->lists[id].rows;
        return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row)]
                                                               : std::vector<std::string>();
    });
}

std::vector<int> Dialog::ListSelection(int id) {
    // Read from the view, so the rows come in ascending order.
    return m_impl->Call(std::vector<int>(), [id](HWND window) {
        HWND list = ListWindow(window, id);
        return list ? SelectedRows(list) : std::vector<int>();
    });
}

void Dialog::SetListSelection(int id, const std::vector<int>& rows) {
    m_impl->Do([id, rows](HWND window) {
        if (HWND list = ListWindow(window, id)) {
            SelectRows(list, rows);
        }
    });
}

void Dialog::SetListCopySeparator(int id, const std::string& separator) {
    m_impl->Do([this, id, separator](HWND window) {
        if (ListWindow(window, id)) {
            // Used by the next copy, by Ctrl+C or CopyListSelection.
            m_impl->lists[id].separator = separator;
        }
    });
}

std::string Dialog::CopyListSelection(int id) {
    // Returns the copied text, which is empty when nothing was selected and the clipboard was not
    // changed.
    return m_impl->Call(std::string(), [this, id](HWND window) { return Copy(window, *m_impl, id); });
}

}  // namespace win
