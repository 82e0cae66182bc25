/*
 * Shows an archive's comment in a scrollable plain-text area. A right-click builds a
 * Cut/Copy/Paste menu through Event_ConstructContextualMenu, runs it, and passes the chosen item's
 * text to efComment_ContextualMenuAction; resizing keeps the text area's margins.
 */
#include "postprocess/rar/RarNotes.h"

#include "platform/Fonts.h"
#include "platform/Guard.h"

#include <QMenu>
#include <QPlainTextEdit>

#include <algorithm>

RarNotes::RarNotes() : platform::Window(Document, false)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Rar Archive Comments"));
    setContentSize(362, 317, true);
    body()->setMinimumSize(64, 64);
    efComment = new QPlainTextEdit(body());
    efComment->setGeometry(16, 15, 329, 287);
    QFont small = platform::Fonts::system(12);
    efComment->setFont(small);
    efComment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    efComment->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(efComment, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        platform::guard(QStringLiteral("RarNotes.ConstructContextualMenu"), [&] {
            QMenu menu;
            if (!Event_ConstructContextualMenu(&menu))
                return;
            // exec gives null when the menu is dismissed, and then nothing is done.
            if (QAction* chosen = menu.exec(efComment->mapToGlobal(at)))
                efComment_ContextualMenuAction(chosen->text());
        });
    });
}

void RarNotes::setComment(const QString& comment)
{
    // The tool's lines were joined with carriage returns; the text area
    // breaks lines at line feeds.
    QString text = comment;
    // CR LF endings become two line feeds here.
    text.replace(QChar(13), QChar(10));
    efComment->setPlainText(text);
}

bool RarNotes::Event_ConstructContextualMenu(QMenu* menu)
{
    menu->addAction(QStringLiteral("Cut"));
    menu->addAction(QStringLiteral("Copy"));
    menu->addAction(QStringLiteral("Paste"));
    return true;
}

bool RarNotes::efComment_ContextualMenuAction(const QString& item)
{
    // Matched by text, so these labels must match those the menu was built with.
    if (item == QLatin1String("Cut"))
        efComment->cut();
    else if (item == QLatin1String("Copy"))
        efComment->copy();
    else if (item == QLatin1String("Paste"))
        efComment->paste();
    return true;
}

void RarNotes::bodyResized(const QSize& size)
{
    // Keeps the constructor's margins: 362 − 33 = 329 wide, 317 − 30 = 287 high; clamped so a tiny
    // body gives no negative size.
    efComment->setGeometry(16, 15, std::max(0, size.width() - 33), std::max(0, size.height() - 30));
}
