/*
 * Builds and edits the queue list's rows: each row gets each column's alignment as it is made,
 * rows are addressed by index, and key presses reach the owner's keyDown hook before the tree's
 * own handling.
 */
#include "queue/QueueList.h"

#include <QKeyEvent>

QueueList::QueueList(QWidget* parent) : RowListOf(parent)
{
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

Qt::Alignment QueueList::columnAlignment(int column)
{
    return ((column >= 1 && column <= 4) ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
}

QTreeWidgetItem* QueueList::makeRow(const QString& text)
{
    QTreeWidgetItem* item = newRow(text);
    for (int c = 0; c < kColumns; ++c)
        item->setTextAlignment(c, columnAlignment(c));
    return item;
}

int QueueList::addRow(const QString& text)
{
    addTopLevelItem(makeRow(text));
    // The row was appended last, so its index is the count minus one.
    return topLevelItemCount() - 1;
}

void QueueList::addRows(const QList<QTreeWidgetItem*>& items) { addTopLevelItems(items); }

void QueueList::removeRow(int row) { delete takeTopLevelItem(row); }

void QueueList::deleteAllRows() { clear(); }

bool QueueList::isSelected(int row) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item && item->isSelected();
}

void QueueList::setSelected(int row, bool on)
{
    if (QTreeWidgetItem* item = topLevelItem(row))
        item->setSelected(on);
}

QVariant QueueList::fileID(int row) const
{
    const QString id = cell(row, kFileID);
    bool numeric = false;
    const qint64 key = id.toLongLong(&numeric);
    // A cell reading "12" binds as the number 12; one reading "a7" binds as text.
    return numeric ? QVariant(key) : QVariant(id);
}

void QueueList::removeSelectedRows(const std::function<bool(const QVariant& fileID)>& remove)
{
    int i = 0;
    // The index moves on only when the row stays: a removed row's successor slides into index i
    // and is checked next.
    while (i <= rowCount() - 1) {
        if (isSelected(i) && remove(fileID(i)))
            removeRow(i);
        else
            ++i;
    }
}

void QueueList::keyPressEvent(QKeyEvent* event)
{
    // A true from keyDown skips the tree's default handling, such as arrow-key moves.
    if (keyDown && keyDown(event))
        return;
    QTreeWidget::keyPressEvent(event);
}
