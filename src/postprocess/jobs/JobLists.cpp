#include "postprocess/jobs/JobLists.h"

#include <QTreeWidget>

namespace jobs {

QTreeWidget* makeIdList(QWidget* parent, const QStringList& visibleHeaders)
{
    auto* list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setColumnCount(static_cast<int>(visibleHeaders.size()) + 1);
    list->setHeaderLabels(visibleHeaders + QStringList{QStringLiteral("ID")});
    list->setColumnHidden(static_cast<int>(visibleHeaders.size()), true);
    return list;
}

}  // namespace jobs
