#pragma once
#include <QStringList>

class QTreeWidget;
class QWidget;

namespace jobs {

// A multi-column list whose last column holds a row ID and is hidden.
QTreeWidget* makeIdList(QWidget* parent, const QStringList& visibleHeaders);

}  // namespace jobs
