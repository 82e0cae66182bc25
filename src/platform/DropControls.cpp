/*
 * Gives windows drop targets that keep only the local files FileTypes::accepts for their
 * acceptedType, and pass them to a dropped callback the window sets. The button and list run the
 * same filter on entering (the list also on every move) and on the drop, so a drag with no wanted
 * file is refused from the start. RowPainter asks the window for colours per row. EdgeLocks keeps
 * each control's design geometry and recomputes it from the area's growth in apply(), and the
 * column-width helpers turn widths into text and back.
 */
#include "platform/DropControls.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QUrl>

namespace platform {

QStringList droppedFiles(const QMimeData* data, const QString& type)
{
    QStringList files;
    if (!data)
        return files;
    // URLs that are not local files, and files the type refuses, are skipped. An empty result
    // means the drop is refused.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && FileTypes::accepts(type, url.toLocalFile()))
            files << url.toLocalFile();
    return files;
}

FileDropButton::FileDropButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent)
{
    setAcceptDrops(true);
}

void FileDropButton::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedFiles(event->mimeData(), acceptedType).isEmpty())
        event->acceptProposedAction();
}

void FileDropButton::dropEvent(QDropEvent* event)
{
    const QStringList files = droppedFiles(event->mimeData(), acceptedType);
    // The drop is accepted even when nothing passed the filter. The callback runs only with at
    // least one file.
    event->acceptProposedAction();
    if (!files.isEmpty() && dropped)
        dropped(files);
}

FileDropList::FileDropList(QWidget* parent) : QTreeWidget(parent)
{
    setAcceptDrops(true);
    // Drops on a scroll-area list arrive at its viewport, so the viewport must accept them too.
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
}

void FileDropList::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedFiles(event->mimeData(), acceptedType).isEmpty())
        event->acceptProposedAction();
}

void FileDropList::dragMoveEvent(QDragMoveEvent* event)
{
    if (!droppedFiles(event->mimeData(), acceptedType).isEmpty())
        event->acceptProposedAction();
}

void FileDropList::dropEvent(QDropEvent* event)
{
    const QStringList files = droppedFiles(event->mimeData(), acceptedType);
    event->acceptProposedAction();
    if (!files.isEmpty() && dropped)
        dropped(files, event->position().toPoint());
}

QSize RowPainter::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // A height of 0 leaves the style's own height.
    if (rowHeight > 0)
        size.setHeight(rowHeight);
    return size;
}

void RowPainter::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // These are set after the base call so the window's colours win over the model's.
    if (textColour)
        option->palette.setColor(QPalette::Text, textColour(index.row()));
    if (backColour)
        option->backgroundBrush = QBrush(backColour(index.row()));
}

void EdgeLocks::add(QWidget* control, int edges) { entries_.push_back({control, control->geometry(), edges}); }

void EdgeLocks::moved(QWidget* control, const QRect& designGeometry)
{
    for (Entry& e : entries_)
        if (e.control == control)
            e.design = designGeometry;
}

void EdgeLocks::apply(const QSize& size) const
{
    const int dx = size.width() - design_.width();
    const int dy = size.height() - design_.height();
    for (const Entry& e : entries_)
        e.control->setGeometry(place(e.design, e.edges, dx, dy));
}

// Example: with design x=10, width 100 and dx=50, a lock to Left|Right gives width 150, and Right
// alone moves x to 60. Left alone, or no horizontal lock, leaves the rectangle as it was. Vertical
// locks work alike with dy.
QRect EdgeLocks::place(QRect r, int edges, int dx, int dy)
{
    if (edges & Right) {
        if (edges & Left)
            r.setWidth(r.width() + dx);
        else
            r.moveLeft(r.left() + dx);
    }
    if (edges & Bottom) {
        if (edges & Top)
            r.setHeight(r.height() + dy);
        else
            r.moveTop(r.top() + dy);
    }
    return r;
}

QString columnWidths(const QTreeWidget* list)
{
    QStringList widths;
    for (int i = 0; i < list->columnCount(); ++i)
        widths << QString::number(list->columnWidth(i));
    return widths.join(QLatin1Char(','));
}

void setColumnWidths(QTreeWidget* list, const QString& widths)
{
    const QStringList parts = widths.split(QLatin1Char(','));
    // For example, "120, x,80" on three columns sets 120 and 80 and skips the middle part, which
    // does not parse. Extra parts and negative widths are ignored.
    for (int i = 0; i < parts.size() && i < list->columnCount(); ++i) {
        bool ok = false;
        const int w = parts[i].trimmed().toInt(&ok);
        if (ok && w >= 0)
            list->setColumnWidth(i, w);
    }
}

}  // namespace platform
