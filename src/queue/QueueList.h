#pragma once
#include <QTreeWidget>

// The queue's list box. Besides its visible columns a row keeps hidden
// cells addressed by number; 99 holds the file's NZBFiles ID.
class QueueList : public QTreeWidget {
public:
    static constexpr int kColumns = 8;
    static constexpr int kFileID = 99;

    explicit QueueList(QWidget* parent = nullptr) : QTreeWidget(parent)
    {
        setColumnCount(kColumns);
        setRootIsDecorated(false);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
    }

    int rowCount() const { return topLevelItemCount(); }
    // The text of a cell; the empty text for a row or column that is not there.
    QString cell(int row, int column) const
    {
        const QTreeWidgetItem* item = topLevelItem(row);
        if (!item)
            return QString();
        if (column == kFileID)
            return item->data(0, Qt::UserRole + kFileID).toString();
        return column >= 0 && column < kColumns ? item->text(column) : QString();
    }
    void setCell(int row, int column, const QString& text)
    {
        QTreeWidgetItem* item = topLevelItem(row);
        if (!item)
            return;
        if (column == kFileID)
            item->setData(0, Qt::UserRole + kFileID, text);
        else if (column >= 0 && column < kColumns)
            item->setText(column, text);
    }
    // A new last row whose first cell is text; returns its index.
    int addRow(const QString& text)
    {
        addTopLevelItem(new QTreeWidgetItem(QStringList{text}));
        return topLevelItemCount() - 1;
    }
    bool isSelected(int row) const
    {
        const QTreeWidgetItem* item = topLevelItem(row);
        return item && item->isSelected();
    }
    void setSelected(int row, bool on)
    {
        if (QTreeWidgetItem* item = topLevelItem(row))
            item->setSelected(on);
    }
};
