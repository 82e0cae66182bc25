/*
 * Shows a window that displays a message page received by its HttpClient and lets the user open
 * the link the page names. The constructor builds the widgets and connects the buttons and the
 * client's signals, each through platform::guard. Event_Open opens the global database used later.
 * When the page arrives, its first line is read as a message ID, its second as the URL and the
 * rest as the text. The ID is stored in Settings, and the window is then shown, closed or left
 * alone, depending on GetMsgAgain and the known message ID.
 */
#include "app/GetMessage.h"

#include "app/Notices.h"
#include "core/Code.h"
#include "platform/Guard.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Fonts.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

GetMessage::GetMessage() : platform::Window(Document)
{
    setWindowTitle(QStringLiteral("Message From Pelidorn"));
    setWindowModality(Qt::ApplicationModal);
    setContentSize(393, 277, true);
    body()->setMinimumSize(393, 200);
    QFont twelve = platform::Fonts::system(12);
    efMessage = new QPlainTextEdit(body());
    efMessage->setFont(twelve);
    efMessage->setGeometry(20, 20, 353, 167);
    efMessage->setPlainText(QStringLiteral("Retrieving message from Pelidorn...\n\n"));
    // With the editor's own menu turned off, right-clicks reach the window's contextMenuEvent,
    // which offers Cut, Copy and Paste for this field.
    efMessage->setContextMenuPolicy(Qt::NoContextMenu);
    pbClose = new QPushButton(QStringLiteral("Close"), body());
    pbClose->setGeometry(20, 199, 80, 22);
    pbGo = new QPushButton(QStringLiteral("Go!"), body());
    pbGo->setGeometry(283, 199, 80, 22);
    StaticText1 = new QLabel(QStringLiteral("You can re-open this window at any time by going onto the Help menu and "
                                            "then to \"Get Message From Pelidorn.\""),
                             body());
    StaticText1->setFont(twelve);
    StaticText1->setWordWrap(true);
    StaticText1->setGeometry(21, 233, 352, 41);
    connect(pbClose, &QPushButton::clicked, this,
            [this] { platform::guard(QStringLiteral("GetMessage.pbClose.Action"), [this] { pbClose_Action(); }); });
    connect(pbGo, &QPushButton::clicked, this,
            [this] { platform::guard(QStringLiteral("GetMessage.pbGo.Action"), [this] { pbGo_Action(); }); });
    connect(&Web, &platform::HttpClient::ReceiveProgress, this,
            [this](qint64 received, qint64) {
                platform::guard(QStringLiteral("GetMessage.Web.ReceiveProgress"),
                                [&] { Web_ReceiveProgress(received); });
            });
    connect(&Web, &platform::HttpClient::PageReceived, this,
            [this](const QString&, int, const QByteArray& content) {
                platform::guard(QStringLiteral("GetMessage.Web.PageReceived"), [&] { Web_PageReceived(content); });
            });
    centreOnScreen();
    Event_Open();
}

void GetMessage::Event_Open()
{
    if (!db.open(Code::fGlobalDB))
        platform::Dialogs::message(QStringLiteral("Can't open Quorvane-64.sqlite database file."));
    AdjustForMac();
}

void GetMessage::AdjustForMac()
{
    pbClose->setFont(platform::Fonts::system());
    pbGo->setFont(platform::Fonts::system());
}

void GetMessage::pbClose_Action() { close(); }

void GetMessage::pbGo_Action()
{
    if (!URL.isEmpty())
        platform::Desktop::openUrl(URL);
}

void GetMessage::Web_ReceiveProgress(qint64 received)
{
    // Appends each reported byte count on a new line after the placeholder text. The field keeps
    // growing until the page text replaces it.
    efMessage->setPlainText(efMessage->toPlainText() + QLatin1Char('\n') + QString::number(received));
}

void GetMessage::Web_PageReceived(const QByteArray& content)
{
    const QStringList lines =
        QString::fromUtf8(content).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // Fewer than three lines cannot hold an ID, a URL and a text, so only a beep follows.
    if (lines.size() < 3) {
        platform::Desktop::beep();
        return;
    }
    static const QRegularExpression leadingNumber(QStringLiteral("^\\s*([+-]?\\d+)"));
    const auto m = leadingNumber.match(lines[0]);
    // Only a leading integer is taken: "42 new" gives 42, and a line without leading digits gives
    // 0.
    const qint64 id = m.hasMatch() ? m.captured(1).toLongLong() : 0;
    URL = lines[1];
    efMessage->setPlainText(lines.mid(2).join(QLatin1Char('\n')));
    try {
        const db::Row row = db.first(QStringLiteral("Select * from Settings"));
        // The ID is written only when Settings returns a row with columns. A database error beeps
        // and skips the show-or-close step.
        if (row.columnCount() > 0) {
            db::Transaction t(db);
            db.exec(QStringLiteral("Update Settings Set LastMessageID=?"), {id});
            t.commit();
        }
    } catch (const db::Error&) {
        platform::Desktop::beep();
        return;
    }
    const auto showIt = [this] {
        show();
        raise();
        pbGo->setEnabled(true);
        pbGo->setFocus();
    };
    // A requested re-fetch always shows the window. A first run, or a stored ID of 0, closes it.
    // Otherwise the window shows only for a newer ID: with 5 stored, 7 shows and 5 does nothing.
    if (GetMsgAgain)
        showIt();
    else if (Code::FirstRun || Code::PelidornMessageID == 0)
        close();
    else if (Code::PelidornMessageID >= 1 && Code::PelidornMessageID < id)
        showIt();
}

void GetMessage::Event_Activate() { RefreshDownloader(); }
void GetMessage::Event_Deactivate() { RefreshDownloader(); }

void GetMessage::bodyResized(const QSize& size)
{
    // Keeps 20-pixel side margins and 110 pixels below the editor for the buttons and the note. At
    // 393 by 277, the editor is 353 by 167, which is the constructor's size.
    efMessage->setGeometry(20, 20, size.width() - 40, size.height() - 110);
    pbClose->move(20, size.height() - 78);
    pbGo->move(size.width() - 110, size.height() - 78);
    StaticText1->move(21, size.height() - 44);
}

void GetMessage::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* cut = menu.addAction(QStringLiteral("Cut"));
    QAction* copy = menu.addAction(QStringLiteral("Copy"));
    QAction* paste = menu.addAction(QStringLiteral("Paste"));
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == cut)
        efMessage->cut();
    else if (chosen == copy)
        efMessage->copy();
    else if (chosen == paste)
        efMessage->paste();
}
