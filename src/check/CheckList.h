#pragma once
#include "platform/RowList.h"

// The Check Files list: four visible columns and a hidden cell 99 (the
// queued file's id), addressed by number. Rows can be dragged into another
// order; a click on a heading sorts once by that column, so counts that
// change later and dragged rows stay where they are.
class CheckList : public platform::RowListOf<4, 99> {
    Q_OBJECT
public:
    static constexpr int kColumns = 4;
    static constexpr int kFileID = 99;

    explicit CheckList(QWidget* parent = nullptr);

    // A new last row whose first cell is text.
    QTreeWidgetItem* addRow(const QString& text);
};
