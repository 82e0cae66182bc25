#include "queue/QueueList.h"

#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>

namespace {

// Hidden cells live in column 0 under roles of their own.
int hiddenRole(int column) { return Qt::UserRole + (column - QueueList::kBytesDone); }

bool isHiddenCell(int column) { return column >= QueueList::kBytesDone && column <= QueueList::kFileID; }

}  // namespace

class QueueList::Item : public QTreeWidgetItem {
public:
    explicit Item(const QString& text) : QTreeWidgetItem(UserType)
    {
        setText(0, text);
        setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
        for (int c = 0; c < kColumns; ++c)
            setTextAlignment(c, columnAlignment(c));
    }

    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        auto* list = qobject_cast<QueueList*>(treeWidget());
        int result = 0;
        if (list && list->compareRows && list->compareRows(this, &other, column, result))
            return result < 0;
        const QString a = text(column);
        const QString b = other.text(column);
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    }
};

Qt::Alignment QueueList::columnAlignment(int column)
{
    return ((column >= 1 && column <= 4) ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
}

QueueList::QueueList(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(kColumns);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setSortIndicatorShown(false);
    connect(header(), &QHeaderView::sectionClicked, this, &QueueList::headingClicked);
}

QString QueueList::cellOf(const QTreeWidgetItem* item, int column)
{
    if (!item)
        return QString();
    if (isHiddenCell(column))
        return item->data(0, hiddenRole(column)).toString();
    if (column < 0 || column >= kColumns)
        return QString();
    return item->text(column);
}

void QueueList::setCellOf(QTreeWidgetItem* item, int column, const QString& text)
{
    if (!item)
        return;
    if (isHiddenCell(column))
        item->setData(0, hiddenRole(column), text);
    else if (column >= 0 && column < kColumns)
        item->setText(column, text);
}

QString QueueList::cell(int row, int column) const { return cellOf(topLevelItem(row), column); }

void QueueList::setCell(int row, int column, const QString& text) { setCellOf(topLevelItem(row), column, text); }

QTreeWidgetItem* QueueList::makeRow(const QString& text) { return new Item(text); }

int QueueList::addRow(const QString& text)
{
    addTopLevelItem(makeRow(text));
    return topLevelItemCount() - 1;
}

void QueueList::addRows(const QList<QTreeWidgetItem*>& items) { addTopLevelItems(items); }

void QueueList::removeRow(int row) { delete takeTopLevelItem(row); }

void QueueList::deleteAllRows() { clear(); }

int QueueList::listIndex() const
{
    int lowest = -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    for (const QModelIndex& index : rows)
        if (lowest < 0 || index.row() < lowest)
            lowest = index.row();
    return lowest;
}

void QueueList::setListIndex(int row)
{
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item) {
        clearSelection();
        return;
    }
    setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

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

QString QueueList::columnWidths() const
{
    QStringList widths;
    for (int i = 0; i < kColumns; ++i)
        widths << QString::number(columnWidth(i));
    return widths.join(QLatin1Char(','));
}

void QueueList::setColumnWidths(const QString& widths)
{
    const QStringList parts = widths.split(QLatin1Char(','));
    for (int i = 0; i < kColumns && i < parts.size(); ++i) {
        bool ok = false;
        const int w = parts[i].trimmed().toInt(&ok);
        if (ok && w >= 0)
            setColumnWidth(i, w);
    }
}

void QueueList::keyPressEvent(QKeyEvent* event)
{
    if (keyDown && keyDown(event))
        return;
    QTreeWidget::keyPressEvent(event);
}

// One sort per click, alternating the direction on the same column; the
// list does not keep itself sorted, so dragged rows stay where they land.
void QueueList::headingClicked(int column)
{
    Qt::SortOrder order = Qt::AscendingOrder;
    if (header()->isSortIndicatorShown() && header()->sortIndicatorSection() == column
        && header()->sortIndicatorOrder() == Qt::AscendingOrder)
        order = Qt::DescendingOrder;
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(column, order);
    sortItems(column, order);
}
