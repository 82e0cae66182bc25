#pragma once
// Controls shared by the post-processing windows: a button and a list that take
// dropped files, a cell painter whose colours the window decides per row,
// and the edge locks that keep controls in place as a window is resized.

#include "platform/DocumentTypes.h"

#include <QPushButton>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <functional>
#include <vector>

namespace platform {

// The local files of a document type that a drop carries, in the drop's order.
QStringList droppedFiles(const QMimeData* data, const QString& type = FileTypes::kSpecialAny);

// A push button that also takes files dropped on it.
class FileDropButton : public QPushButton {
    Q_OBJECT
public:
    explicit FileDropButton(const QString& caption, QWidget* parent = nullptr);
    std::function<void(const QStringList&)> dropped;
    QString acceptedType = FileTypes::kSpecialAny;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// A list that takes dropped files and says where, in the coordinates that
// itemAt() takes, they landed.
class FileDropList : public QTreeWidget {
    Q_OBJECT
public:
    explicit FileDropList(QWidget* parent = nullptr);
    std::function<void(const QStringList&, const QPoint&)> dropped;
    QString acceptedType = FileTypes::kSpecialAny;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// Draws a list's cells with the text and background colours that the
// window gives for each row; rows get a fixed height when one is set.
class RowPainter : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    std::function<QColor(int row)> textColour;
    std::function<QColor(int row)> backColour;
    int rowHeight = 0;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// Keeps each control at its distances to the edges it is locked to while
// the area that holds it changes size. Geometry is taken as it is when the
// control is added, against the area's design size.
class EdgeLocks {
public:
    enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8 };
    explicit EdgeLocks(QSize design = {}) : design_(design) {}
    void setDesign(QSize design) { design_ = design; }
    void add(QWidget* control, int edges);
    // A control that the program moved: its new design geometry.
    void moved(QWidget* control, const QRect& designGeometry);
    void apply(const QSize& size) const;
    // Where a control of that design geometry, locked to those edges,
    // stands when its area is dx wider and dy taller than designed.
    static QRect place(QRect design, int edges, int dx, int dy);

private:
    struct Entry {
        QWidget* control;
        QRect design;
        int edges;
    };
    QSize design_;
    std::vector<Entry> entries_;
};

// The column widths of a list as a comma-separated text, and back.
QString columnWidths(const QTreeWidget* list);
void setColumnWidths(QTreeWidget* list, const QString& widths);

}  // namespace platform
