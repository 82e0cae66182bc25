#pragma once
#include <QTreeWidget>

#include <climits>
#include <functional>

namespace platform {

// A list box of rows whose cells are addressed by number: the visible
// columns 0 to columns - 1, and hidden cells from firstHidden to 99, kept
// in column 0 under roles of their own. Rows can be dragged into another
// order; a click on a heading sorts once by that column, alternating the
// direction on the same column, and the list does not keep itself sorted.
class RowList : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kLastHidden = 99;

    RowList(int columns, int firstHidden, QWidget* parent);

    int rowCount() const { return topLevelItemCount(); }
    // The text of a cell; the empty text for a row or column that is not there.
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);

    // Makes row the only selected row (-1 clears the selection).
    void setListIndex(int row);
    // The selected row, the lowest of several; -1 when none is selected.
    int listIndex() const;

    // The widths of the columns as "w0,w1,...", and back.
    QString columnWidths() const;
    void setColumnWidths(const QString& widths);

    // Sorts by a column as a click on its heading does.
    void sortByColumn(int column, Qt::SortOrder order);

    // Set by the owner: compares two rows for a sort by column. Returns
    // true when it decided, with result -1 (row1 first) or 1.
    std::function<bool(const QTreeWidgetItem*, const QTreeWidgetItem*, int, int&)> compareRows;

protected:
    // A row not yet in a list, draggable, whose first cell is text.
    static QTreeWidgetItem* newRow(const QString& text);
    // A cell of a row that may not be in a list yet.
    static QString cellIn(const QTreeWidgetItem* item, int column, int columns, int firstHidden);
    static void setCellIn(QTreeWidgetItem* item, int column, const QString& text, int columns, int firstHidden);

    // A stored width above this is not taken.
    int maxColumnWidth_ = INT_MAX;

private:
    class Item;
    void headingClicked(int column);

    int columns_;
    int firstHidden_;
};

// A RowList of a fixed form, whose cells can be read and written also on a
// row that is not in a list yet.
template <int Columns, int FirstHidden>
class RowListOf : public RowList {
public:
    explicit RowListOf(QWidget* parent) : RowList(Columns, FirstHidden, parent) {}

    static QString cellOf(const QTreeWidgetItem* item, int column) { return cellIn(item, column, Columns, FirstHidden); }
    static void setCellOf(QTreeWidgetItem* item, int column, const QString& text)
    {
        setCellIn(item, column, text, Columns, FirstHidden);
    }
};

}  // namespace platform
