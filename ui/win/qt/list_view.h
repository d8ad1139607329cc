#pragma once
// The list-view control kind: a report view of rows of texts under column headings, with a row
// limit for logs (the oldest rows go first), multiple selection, and Ctrl+C copying the selected
// rows as text.

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>
#include <deque>
#include <vector>

namespace win {

class ListModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetColumns(const QStringList& headings);
    // Appends the rows, then drops the oldest beyond the limit (0: none).
    void Append(const std::vector<QStringList>& rows, int limit);
    void Clear();
    const QStringList& Row(int row) const { return m_rows[static_cast<size_t>(row)]; }

private:
    QStringList m_headings;
    std::deque<QStringList> m_rows;
};

class ListView : public QTableView {
public:
    explicit ListView(QWidget* parent);

    ListModel& Model() { return m_model; }
    void SetRowLimit(int limit) { m_limit = limit; }
    void SetCopySeparator(const QString& separator) { m_separator = separator; }
    // Appends rows; the view follows new rows when it was scrolled to the end.
    void Append(const std::vector<QStringList>& rows);
    // Selected rows in ascending order.
    std::vector<int> SelectedRows() const;
    void SelectRows(const std::vector<int>& rows);
    // The selected rows, one line each ("\n" after every line, as the clipboard takes text here),
    // cells joined by the separator.
    QString SelectionText() const;
    // Puts SelectionText on the clipboard and returns it.
    QString CopySelection();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ListModel m_model;
    int m_limit = 0;
    QString m_separator = QStringLiteral("\t");
};

}  // namespace win
