#pragma once
#include <QTreeWidget>

#include <functional>

// The queue's list box: rows of eight visible columns plus four hidden
// cells (96 bytes done, 97 total bytes, 98 NZB id, 99 file id) that the
// queue and other windows address by number. Rows can be dragged into a new
// order; a click on a heading sorts once by that column.
class QueueList : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 8;
    static constexpr int kBytesDone = 96;
    static constexpr int kTotalBytes = 97;
    static constexpr int kNZBID = 98;
    static constexpr int kFileID = 99;

    explicit QueueList(QWidget* parent = nullptr);

    // Columns 1 to 4 (done, parts, parts done, errors) are centred, heading
    // and cells alike; the others are left-aligned.
    static Qt::Alignment columnAlignment(int column);

    int rowCount() const { return topLevelItemCount(); }
    // The text of a cell; the empty text for a row or column that is not there.
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);
    static QString cellOf(const QTreeWidgetItem* item, int column);
    static void setCellOf(QTreeWidgetItem* item, int column, const QString& text);

    // A new last row whose first cell is text; returns its index.
    int addRow(const QString& text);
    // Appends rows made beforehand, in one go.
    void addRows(const QList<QTreeWidgetItem*>& items);
    static QTreeWidgetItem* makeRow(const QString& text);
    void removeRow(int row);
    void deleteAllRows();

    // The selected row, the lowest of several; -1 when none is selected.
    int listIndex() const;
    // Makes row the only selected row (-1 clears the selection).
    void setListIndex(int row);
    bool isSelected(int row) const;
    void setSelected(int row, bool on);

    // The widths of the columns as "w0,w1,...", and back.
    QString columnWidths() const;
    void setColumnWidths(const QString& widths);

    // Set by the owner: compares two rows for a sort by column. Returns
    // true when it decided, with result -1 (row1 first) or 1.
    std::function<bool(const QTreeWidgetItem*, const QTreeWidgetItem*, int, int&)> compareRows;
    // Set by the owner: sees every key press first; true consumes it.
    std::function<bool(QKeyEvent*)> keyDown;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Item;
    void headingClicked(int column);
};
