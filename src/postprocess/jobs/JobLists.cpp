/*
 * Helpers shared by the job managers: tree lists whose extra hidden last column carries each row's
 * database ID, lookups of rows by that ID or by selection, column widths kept as text, and checks
 * of names against the Downloads folder. RunTies pairs run windows with jobs, each window held
 * through a QPointer, so a pair whose window has been destroyed reads as null and is dropped on
 * the next tie or untie.
 */
#include "postprocess/jobs/JobLists.h"

#include "core/Code.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>

namespace jobs {

QTreeWidget* makeIdList(QWidget* parent, const QStringList& visibleHeaders)
{
    auto* list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    // One column more than the visible headers, and hidden: the ID column is always the last,
    // which rowID and setRowID find as columnCount() - 1.
    list->setColumnCount(static_cast<int>(visibleHeaders.size()) + 1);
    list->setHeaderLabels(visibleHeaders + QStringList{QStringLiteral("ID")});
    list->setColumnHidden(static_cast<int>(visibleHeaders.size()), true);
    return list;
}

QString rowID(const QTreeWidgetItem* row)
{
    if (!row || !row->treeWidget())
        return QString();
    return row->text(row->treeWidget()->columnCount() - 1);
}

void setRowID(QTreeWidgetItem* row, const QString& id)
{
    if (row && row->treeWidget())
        row->setText(row->treeWidget()->columnCount() - 1, id);
}

QTreeWidgetItem* rowWithID(const QTreeWidget* list, const QString& id)
{
    // An empty id matches no row; otherwise the first match in list order wins.
    if (id.isEmpty())
        return nullptr;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (rowID(list->topLevelItem(i)) == id)
            return list->topLevelItem(i);
    return nullptr;
}

int selectedIndex(const QTreeWidget* list)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->isSelected())
            return i;
    return -1;
}

QString columnWidths(const QTreeWidget* list)
{
    QStringList widths;
    // Hidden columns are left out, so visible widths 300 and 80 beside the hidden ID column give
    // "300,80".
    for (int i = 0; i < list->columnCount(); ++i)
        if (!list->isColumnHidden(i))
            widths << QString::number(list->columnWidth(i));
    return widths.join(QLatin1Char(','));
}

void setColumnWidths(QTreeWidget* list, const QString& widths)
{
    const QStringList parts = widths.split(QLatin1Char(','));
    int column = 0;
    for (const QString& part : parts) {
        // Each entry goes to the next visible column. Entries past the last visible column are
        // ignored, and an entry that is not a non-negative number keeps its column's width but
        // still uses up its place.
        while (column < list->columnCount() && list->isColumnHidden(column))
            ++column;
        if (column >= list->columnCount())
            return;
        bool ok = false;
        const int w = part.trimmed().toInt(&ok);
        if (ok && w >= 0)
            list->setColumnWidth(column, w);
        ++column;
    }
}

bool plainName(const QString& name)
{
    // Rules out names that, appended after "/", would name the folder itself, its parent or
    // something inside a subfolder, or would be cut short at a NUL.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool presentInDownloads(const QString& name)
{
    if (Code::fDownloads.isEmpty() || !plainName(name))
        return false;
    return QFileInfo::exists(Code::fDownloads.get() + QStringLiteral("/") + name);
}

void RunTies::prune()
{
    ties_.erase(std::remove_if(ties_.begin(), ties_.end(), [](const Tie& t) { return t.window.isNull(); }),
                ties_.end());
}

void RunTies::tie(const QObject* window, qint64 jobID)
{
    // Any earlier tie of the same window is dropped first, so a window is tied to one job at most.
    untie(window);
    ties_.push_back({window, jobID});
}

std::optional<qint64> RunTies::jobOf(const QObject* window) const
{
    if (!window)
        return std::nullopt;
    for (const Tie& t : ties_)
        if (t.window.data() == window)
            return t.job;
    return std::nullopt;
}

void RunTies::untie(const QObject* window)
{
    prune();
    ties_.erase(std::remove_if(ties_.begin(), ties_.end(), [window](const Tie& t) { return t.window.data() == window; }),
                ties_.end());
}

void RunTies::jobDeleted(qint64 jobID)
{
    // The tie stays, with job 0, so that window's verdict goes to no job rather than to a later
    // job given the same ID.
    for (Tie& t : ties_)
        if (t.job == jobID)
            t.job = 0;
}

bool RunTies::hasLiveWindow(qint64 jobID) const
{
    return std::any_of(ties_.begin(), ties_.end(),
                       [jobID](const Tie& t) { return t.job == jobID && !t.window.isNull(); });
}

}  // namespace jobs
