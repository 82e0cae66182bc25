#pragma once
#include "platform/RowList.h"

#include <QVariant>
#include <functional>

// The queue's list box: rows of eight visible columns plus four hidden
// cells (96 bytes done, 97 total bytes, 98 NZB id, 99 file id) that the
// queue and other windows address by number. Rows can be dragged into a new
// order; a click on a heading sorts once by that column.
class QueueList : public platform::RowListOf<8, 96> {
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

    // A new last row whose first cell is text; returns its index.
    int addRow(const QString& text);
    // Appends rows made beforehand, in one go.
    void addRows(const QList<QTreeWidgetItem*>& items);
    static QTreeWidgetItem* makeRow(const QString& text);
    void removeRow(int row);
    void deleteAllRows();

    bool isSelected(int row) const;
    void setSelected(int row, bool on);

    // A row's file ID as a value to bind: a number when it reads as one.
    QVariant fileID(int row) const;
    // Goes through the selected rows from the top and takes out each one
    // for which remove(its file ID) returns true; the others stay.
    void removeSelectedRows(const std::function<bool(const QVariant& fileID)>& remove);

    // Set by the owner: sees every key press first; true consumes it.
    std::function<bool(QKeyEvent*)> keyDown;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
