/*
 * Implements a flat table model that keeps rows of strings in a deque, and a read-only,
 * row-selecting table view over it. The view passes appended rows to the model together with its
 * row limit. The model announces every insert, removal and reset, and trims the oldest rows from
 * the front. Selection reads back as sorted row numbers. Copying joins each selected row's cells
 * with the view's separator and puts the result on the clipboard.
 */
#include "ui/win/qt/list_view.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>

namespace win {

int ListModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: only the invisible root has children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_headings.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) {
        return {};
    }
    const QStringList& row = m_rows[static_cast<size_t>(index.row())];
    // A row shorter than the headings shows blank cells in its missing columns.
    return index.column() < row.size() ? row[index.column()] : QString();
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal sections carry names; other sections and roles get an empty QVariant.
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section < m_headings.size()) {
        return m_headings[section];
    }
    return {};
}

void ListModel::SetColumns(const QStringList& headings) {
    // A reset is used because the heading count may change to anything.
    beginResetModel();
    m_headings = headings;
    endResetModel();
}

void ListModel::Append(const std::vector<QStringList>& rows, int limit) {
    if (rows.empty()) {
        return;
    }
    // Rows that would be dropped at once are never inserted.
    size_t skip = limit > 0 && rows.size() > size_t(limit) ? rows.size() - size_t(limit) : 0;
    // With 250 new rows and a limit of 100, skip is 150, so only the newest 100 are inserted.
    const int first = static_cast<int>(m_rows.size());
    // The range is inclusive and never empty: rows is non-empty, and when skipping, limit rows (at
    // least 1) remain.
    beginInsertRows({}, first, first + static_cast<int>(rows.size() - skip) - 1);
    m_rows.insert(m_rows.end(), rows.begin() + static_cast<std::ptrdiff_t>(skip), rows.end());
    endInsertRows();
    // For example, 80 held rows, a limit of 100 and 30 new rows give 110 rows; the 10 oldest are
    // then removed from the front.
    if (limit > 0 && m_rows.size() > size_t(limit)) {
        const int excess = static_cast<int>(m_rows.size()) - limit;
        beginRemoveRows({}, 0, excess - 1);
        m_rows.erase(m_rows.begin(), m_rows.begin() + excess);
        endRemoveRows();
    }
}

void ListModel::Clear() {
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

ListView::ListView(QWidget* parent) : QTableView(parent), m_model(this) {
    setModel(&m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    verticalHeader()->hide();
    // Fixed row heights keep a long log cheap to lay out.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is the font height plus 4 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
}

void ListView::Append(const std::vector<QStringList>& rows) {
    QScrollBar* bar = verticalScrollBar();
    // This is checked before appending, because the new rows raise the maximum. A view scrolled up
    // stays where it is.
    const bool atEnd = bar->value() == bar->maximum();
    m_model.Append(rows, m_limit);
    if (atEnd) {
        scrollToBottom();
    }
}

std::vector<int> ListView::SelectedRows() const {
    std::vector<int> rows;
    // selectedRows lists a row only when all its columns are selected, which whole-row selection
    // ensures. Its order follows selection history, hence the sort.
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ListView::SelectRows(const std::vector<int>& rows) {
    QItemSelection selection;
    const int last = m_model.columnCount() - 1;
    for (int row : rows) {
        // Rows out of range are skipped, and a model without columns selects nothing.
        // ClearAndSelect replaces the old selection, so an empty list clears it.
        if (row >= 0 && row < m_model.rowCount() && last >= 0) {
            selection.select(m_model.index(row, 0), m_model.index(row, last));
        }
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

QString ListView::SelectionText() const {
    QString text;
    for (int row : SelectedRows()) {
        // Rows ["a","b"] and ["c"] with the tab separator give "a\tb\nc\n".
        text += m_model.Row(row).join(m_separator) + QLatin1Char('\n');
    }
    return text;
}

QString ListView::CopySelection() {
    QString text = SelectionText();
    // An empty selection leaves the clipboard untouched.
    if (!text.isEmpty()) {
        QApplication::clipboard()->setText(text);
    }
    return text;
}

void ListView::keyPressEvent(QKeyEvent* event) {
    // The copy shortcut is handled here instead of passing it to QTableView.
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        return;
    }
    QTableView::keyPressEvent(event);
}

}  // namespace win
