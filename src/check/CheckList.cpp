#include "check/CheckList.h"

#include <QHeaderView>
#include <QStringList>

namespace {

constexpr int kIdRole = Qt::UserRole;

}  // namespace

class CheckList::Item : public QTreeWidgetItem {
public:
    explicit Item(const QString& text) : QTreeWidgetItem(UserType)
    {
        setText(0, text);
        setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
        for (int c = 1; c < kColumns; ++c)
            setTextAlignment(c, Qt::AlignHCenter | Qt::AlignVCenter);
    }

    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        auto* list = qobject_cast<CheckList*>(treeWidget());
        int result = 0;
        if (list && list->compareRows && list->compareRows(this, &other, column, result))
            return result < 0;
        const QString a = text(column);
        const QString b = other.text(column);
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    }
};

CheckList::CheckList(QWidget* parent) : QTreeWidget(parent)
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
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setSortIndicatorShown(false);
    connect(header(), &QHeaderView::sectionClicked, this, &CheckList::headingClicked);
}

QString CheckList::cellOf(const QTreeWidgetItem* item, int column)
{
    if (!item)
        return QString();
    if (column == kFileID)
        return item->data(0, kIdRole).toString();
    if (column < 0 || column >= kColumns)
        return QString();
    return item->text(column);
}

void CheckList::setCellOf(QTreeWidgetItem* item, int column, const QString& text)
{
    if (!item)
        return;
    if (column == kFileID)
        item->setData(0, kIdRole, text);
    else if (column >= 0 && column < kColumns)
        item->setText(column, text);
}

QString CheckList::cell(int row, int column) const { return cellOf(topLevelItem(row), column); }

void CheckList::setCell(int row, int column, const QString& text) { setCellOf(topLevelItem(row), column, text); }

QTreeWidgetItem* CheckList::addRow(const QString& text)
{
    auto* item = new Item(text);
    addTopLevelItem(item);
    return item;
}

void CheckList::setListIndex(int row)
{
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item) {
        clearSelection();
        return;
    }
    setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int CheckList::listIndex() const
{
    int lowest = -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    for (const QModelIndex& index : rows)
        if (lowest < 0 || index.row() < lowest)
            lowest = index.row();
    return lowest;
}

QString CheckList::columnWidths() const
{
    QStringList widths;
    for (int i = 0; i < kColumns; ++i)
        widths << QString::number(columnWidth(i));
    return widths.join(QLatin1Char(','));
}

void CheckList::setColumnWidths(const QString& widths)
{
    const QStringList parts = widths.split(QLatin1Char(','));
    for (int i = 0; i < kColumns && i < parts.size(); ++i) {
        bool ok = false;
        const int w = parts[i].trimmed().toInt(&ok);
        if (ok && w >= 0 && w <= 32000)
            setColumnWidth(i, w);
    }
}

void CheckList::sortByColumn(int column, Qt::SortOrder order)
{
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(column, order);
    sortItems(column, order);
}

// One sort per click, alternating the direction on the same column; the
// list does not keep itself sorted, so counts that change later and
// dragged rows stay where they are.
void CheckList::headingClicked(int column)
{
    Qt::SortOrder order = Qt::AscendingOrder;
    if (header()->isSortIndicatorShown() && header()->sortIndicatorSection() == column
        && header()->sortIndicatorOrder() == Qt::AscendingOrder)
        order = Qt::DescendingOrder;
    sortByColumn(column, order);
}
