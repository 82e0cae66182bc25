/*
 * Builds rows for the Check Files list. Each new row gets its file name in column 0 and centred
 * cells in columns 1 to 3, and is then appended at the end.
 */
#include "check/CheckList.h"

CheckList::CheckList(QWidget* parent) : RowListOf(parent) { maxColumnWidth_ = 32000; }

QTreeWidgetItem* CheckList::addRow(const QString& text)
{
    QTreeWidgetItem* item = newRow(text);
    for (int c = 1; c < kColumns; ++c)
        item->setTextAlignment(c, Qt::AlignHCenter | Qt::AlignVCenter);
    addTopLevelItem(item);
    return item;
}
