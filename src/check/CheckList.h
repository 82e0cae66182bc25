#pragma once
#include <QTreeWidget>

#include <functional>

// The Check Files list: four visible columns and a hidden cell 99 (the
// queued file's id), addressed by number. Rows can be dragged into another
// order; a click on a heading sorts once by that column.
class CheckList : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 4;
    static constexpr int kFileID = 99;

    explicit CheckList(QWidget* parent = nullptr);

    int rowCount() const { return topLevelItemCount(); }
    // The text of a cell; the empty text for a row or column that is not there.
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);
    static QString cellOf(const QTreeWidgetItem* item, int column);
    static void setCellOf(QTreeWidgetItem* item, int column, const QString& text);

    // A new last row whose first cell is text.
    QTreeWidgetItem* addRow(const QString& text);

    // Makes row the only selected row (-1 clears the selection).
    void setListIndex(int row);
    // The selected row, the lowest of several; -1 when none is selected.
    int listIndex() const;

    // The widths of the columns as "w0,w1,w2,w3", and back.
    QString columnWidths() const;
    void setColumnWidths(const QString& widths);

    // Sorts by a column as a click on its heading does.
    void sortByColumn(int column, Qt::SortOrder order);

    // Set by the owner: compares two rows for a sort by column. Returns
    // true when it decided, with result -1 (row1 first) or 1.
    std::function<bool(const QTreeWidgetItem*, const QTreeWidgetItem*, int, int&)> compareRows;

private:
    class Item;
    void headingClicked(int column);
};
