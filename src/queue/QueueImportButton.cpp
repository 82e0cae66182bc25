/*
 * Accepts a drag only when it carries at least one file of kSpecialAny's types, and passes a
 * drop's files to the owner's dropped callback when one is set.
 */
#include "queue/QueueImportButton.h"

#include "platform/DropControls.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

void QueueImportButton::dragEnterEvent(QDragEnterEvent* event)
{
    if (!platform::droppedFiles(event->mimeData(), FileTypes::kSpecialAny).isEmpty())
        event->acceptProposedAction();
}

void QueueImportButton::dropEvent(QDropEvent* event)
{
    const QStringList files = platform::droppedFiles(event->mimeData(), FileTypes::kSpecialAny);
    event->acceptProposedAction();
    if (dropped)
        dropped(files);
}
