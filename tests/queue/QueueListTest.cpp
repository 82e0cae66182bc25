#include "queue/QueueList.h"

#include <gtest/gtest.h>

// Clear on the queue and on the hold window: the selected rows are offered
// from the top, each with its file ID as a number where it reads as one,
// and only those the owner takes leave the list.
TEST(QueueListTest, RemoveSelectedRowsTakesOutOnlyWhatTheOwnerRemoved)
{
    QueueList list;
    const QStringList ids{"5", "x7", "9", "11", "12"};
    for (const QString& id : ids)
        list.setCell(list.addRow(QStringLiteral("file") + id), QueueList::kFileID, id);
    for (int r : {0, 1, 2, 4})
        list.setSelected(r, true);

    QVariantList offered;
    list.removeSelectedRows([&](const QVariant& id) {
        offered << id;
        return id != QVariant(qint64(9));  // its delete failed
    });

    EXPECT_EQ(offered, (QVariantList{qint64(5), QStringLiteral("x7"), qint64(9), qint64(12)}));
    QStringList left;
    for (int r = 0; r < list.rowCount(); ++r)
        left << list.cell(r, 0);
    EXPECT_EQ(left, (QStringList{"file9", "file11"}));
    EXPECT_TRUE(list.isSelected(0));
    EXPECT_FALSE(list.isSelected(1));
}
