/*
 * A flat QTreeWidget list whose rows are Item objects. Item's ordering asks the owner's
 * compareRows first and otherwise compares cell text. Hidden cells are stored as data on column 0
 * under Qt::UserRole plus their offset from firstHidden, and the static cellIn() and setCellIn()
 * address them on rows that are not yet in a list. Sorting runs only on demand: headingClicked()
 * picks a direction, and sortByColumn() shows the indicator and sorts once.
 */
#include "platform/RowList.h"

#include <QHeaderView>
#include <QStringList>

namespace platform {

class RowList::Item : public QTreeWidgetItem {
public:
    explicit Item(const QString& text) : QTreeWidgetItem(UserType)
    {
        setText(0, text);
        setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
    }

    // Falls back to a case-insensitive order, broken by code points: "Apple" and "apple" compare
    // equal at first, then 'A' (65) before 'a' (97) puts "Apple" first.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        // operator< gets no column argument, so the tree's sort column is used, or 0 for a row
        // outside a tree.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        auto* list = qobject_cast<RowList*>(treeWidget());
        int result = 0;
        // Only the sign of result is used; when compareRows declines, the text comparison below
        // decides.
        if (list && list->compareRows && list->compareRows(this, &other, column, result))
            return result < 0;
        const QString a = text(column);
        const QString b = other.text(column);
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    }
};

RowList::RowList(int columns, int firstHidden, QWidget* parent)
    : QTreeWidget(parent), columns_(columns), firstHidden_(firstHidden)
{
    setColumnCount(columns);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Left off so that inserted or edited rows stay where they are and dragging can reorder them.
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setSortIndicatorShown(false);
    connect(header(), &QHeaderView::sectionClicked, this, &RowList::headingClicked);
}

QTreeWidgetItem* RowList::newRow(const QString& text) { return new Item(text); }

QString RowList::cellIn(const QTreeWidgetItem* item, int column, int columns, int firstHidden)
{
    if (!item)
        return QString();
    // The hidden range is tested before the visible one. With columns 3 and firstHidden 10, column
    // 12 reads role UserRole+2 on column 0, and columns 5 and 100 give empty text.
    if (column >= firstHidden && column <= kLastHidden)
        return item->data(0, Qt::UserRole + (column - firstHidden)).toString();
    if (column < 0 || column >= columns)
        return QString();
    return item->text(column);
}

void RowList::setCellIn(QTreeWidgetItem* item, int column, const QString& text, int columns, int firstHidden)
{
    if (!item)
        return;
    if (column >= firstHidden && column <= kLastHidden)
        item->setData(0, Qt::UserRole + (column - firstHidden), text);
    else if (column >= 0 && column < columns)
        item->setText(column, text);
}

QString RowList::cell(int row, int column) const { return cellIn(topLevelItem(row), column, columns_, firstHidden_); }

void RowList::setCell(int row, int column, const QString& text)
{
    setCellIn(topLevelItem(row), column, text, columns_, firstHidden_);
}

void RowList::setListIndex(int row)
{
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item) {
        clearSelection();
        return;
    }
    // ClearAndSelect with Rows makes the row both current and the only selected row.
    setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int RowList::listIndex() const
{
    int lowest = -1;
    // selectedRows() comes in no guaranteed order, so the loop keeps the smallest row.
    const QModelIndexList rows = selectionModel()->selectedRows();
    for (const QModelIndex& index : rows)
        if (lowest < 0 || index.row() < lowest)
            lowest = index.row();
    return lowest;
}

QString RowList::columnWidths() const
{
    QStringList widths;
    for (int i = 0; i < columns_; ++i)
        widths << QString::number(columnWidth(i));
    return widths.join(QLatin1Char(','));
}

void RowList::setColumnWidths(const QString& widths)
{
    const QStringList parts = widths.split(QLatin1Char(','));
    // Extra parts are ignored and missing ones leave widths as they are; with three columns,
    // "120,x,-5" sets only column 0.
    for (int i = 0; i < columns_ && i < parts.size(); ++i) {
        bool ok = false;
        const int w = parts[i].trimmed().toInt(&ok);
        if (ok && w >= 0 && w <= maxColumnWidth_)
            setColumnWidth(i, w);
    }
}

void RowList::sortByColumn(int column, Qt::SortOrder order)
{
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(column, order);
    sortItems(column, order);
}

void RowList::headingClicked(int column)
{
    Qt::SortOrder order = Qt::AscendingOrder;
    // A second click on a column sorted ascending turns it descending, and a third turns it
    // ascending again; any other column starts ascending.
    if (header()->isSortIndicatorShown() && header()->sortIndicatorSection() == column
        && header()->sortIndicatorOrder() == Qt::AscendingOrder)
        order = Qt::DescendingOrder;
    sortByColumn(column, order);
}

}  // namespace platform
