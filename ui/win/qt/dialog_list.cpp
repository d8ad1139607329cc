// The Dialog calls of the newer control kinds: the menu bar's items and list views.

#include <QAction>
#include <QHeaderView>

#include "ui/win/dialog.h"
#include "ui/win/qt/dialog_impl.h"
#include "ui/win/qt/list_view.h"

namespace win {

namespace {

// Null when no control has the id or its widget is not a ListView; every list call below then does
// nothing or returns 0 or an empty result.
ListView* ListOf(DialogWindow& window, int id) {
    const Control* control = window.Find(id);
    return control ? dynamic_cast<ListView*>(control->widget) : nullptr;
}

}  // namespace

void Dialog::EnableMenuItem(int id, bool enable) {
    // Do runs on the window thread, and a caller on another thread waits for it; with no window
    // open the change is dropped, not kept for later.
    m_impl->Do([id, enable](DialogWindow& window) {
        if (QAction* action = window.MenuAction(id)) {
            action->setEnabled(enable);
        }
    });
}

bool Dialog::IsMenuItemEnabled(int id) {
    // Also false when no window is open.
    return m_impl->Call(false, [id](DialogWindow& window) {
        QAction* action = window.MenuAction(id);
        return action && action->isEnabled();
    });
}

void Dialog::SetListColumns(int id, const std::vector<ListColumn>& columns) {
    m_impl->Do([id, columns](DialogWindow& window) {
        ListView* list = ListOf(window, id);
        if (!list) {
            return;
        }
        QStringList headings;
        for (const ListColumn& column : columns) {
            headings << QString::fromStdString(column.heading);
        }
        // Headings are set first, so that the sections resized below exist.
        list->Model().SetColumns(headings);
        for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
            // Widths are in dialog units, a quarter of the average character width each: 40 units
            // with cx 7 give MulDiv(40, 7, 4) = 70 pixels, rounded half away from zero.
            list->horizontalHeader()->resizeSection(i,
                                                    MulDiv(columns[size_t(i)].width, window.Units().cx, 4));
        }
    });
}

void Dialog::SetListRowLimit(int id, int limit) {
    m_impl->Do([id, limit](DialogWindow& window) {
        if (ListView* list = ListOf(window, id)) {
            list->SetRowLimit(limit);
        }
    });
}

void Dialog::AppendListRows(int id, const std::vector<std::vector<std::string>>& rows) {
    m_impl->Do([id, rows](DialogWindow& window) {
        ListView* list = ListOf(window, id);
        if (!list) {
            return;
        }
        // Every row is converted first, then handed over in a single Append call.
        std::vector<QStringList> converted;
        converted.reserve(rows.size());
        for (const auto& row : rows) {
            QStringList cells;
            for (const std::string& cell : row) {
                cells << QString::fromStdString(cell);
            }
            converted.push_back(std::move(cells));
        }
        list->Append(converted);
    });
}

void Dialog::ClearList(int id) {
    m_impl->Do([id](DialogWindow& window) {
        if (ListView* list = ListOf(window, id)) {
            list->Model().Clear();
        }
    });
}

int Dialog::ListRowCount(int id) {
    return m_impl->Call(0, [id](DialogWindow& window) {
        ListView* list = ListOf(window, id);
        return list ? list->Model().rowCount() : 0;
    });
}

std::vector<std::string> Dialog::ListRow(int id, int row) {
    return m_impl->Call(std::vector<std::string>(), [id, row](DialogWindow& window) {
        ListView* list = ListOf(window, id);
        std::vector<std::string> cells;
        // A row outside 0..rowCount-1, a missing list and no open window all give an empty vector.
        if (list && row >= 0 && row < list->Model().rowCount()) {
            for (const QString& cell : list->Model().Row(row)) {
                cells.push_back(cell.toStdString());
            }
        }
        return cells;
    });
}

std::vector<int> Dialog::ListSelection(int id) {
    return m_impl->Call(std::vector<int>(), [id](DialogWindow& window) {
        ListView* list = ListOf(window, id);
        return list ? list->SelectedRows() : std::vector<int>();
    });
}

void Dialog::SetListSelection(int id, const std::vector<int>& rows) {
    m_impl->Do([id, rows](DialogWindow& window) {
        if (ListView* list = ListOf(window, id)) {
            list->SelectRows(rows);
        }
    });
}

void Dialog::SetListCopySeparator(int id, const std::string& separator) {
    m_impl->Do([id, separator](DialogWindow& window) {
        if (ListView* list = ListOf(window, id)) {
            list->SetCopySeparator(QString::fromStdString(separator));
        }
    });
}

std::string Dialog::CopyListSelection(int id) {
    return m_impl->Call(std::string(), [id](DialogWindow& window) {
        ListView* list = ListOf(window, id);
        // Each \n in the copied text becomes \r\n, the line break of text on the window interface,
        // so "a\nb" becomes "a\r\nb".
        return list ? list->CopySelection().replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toStdString()
                    : std::string();
    });
}

}  // namespace win
