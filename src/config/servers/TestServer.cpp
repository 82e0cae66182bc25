/*
 * Runs a console window where the user picks a stored news server, connects to it and types NNTP
 * commands by hand, with every exchange echoed into a capped, scrolling log. The constructor
 * builds the widgets and routes their signals through platform::guard. Event_Open then loads the
 * server list from the database, and choosing an entry copies that row into the TheServer* fields
 * that Connect reads. Replies arrive in News_DataAvailable, which moves the text in State one step
 * per data event: connect, sent username, sent password, then sent command or sent quit. Connected
 * and Disconnected swap which buttons and fields can be used.
 */
#include "config/servers/TestServer.h"

#include "config/servers/EditMenu.h"
#include "config/servers/SitePages.h"
#include "core/Code.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Fonts.h"
#include "platform/Guard.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The log shows every line end (CR LF, CR or LF) as one line break, as the
// text area stores it; lengths are counted the same way.
QString asLogText(QString text)
{
    // Order matters here: CR LF pairs must become one "\n" before lone CRs are replaced, or
    // "a\r\nb" would end up as "a\n\nb", two breaks instead of one.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace

TestServer::TestServer() : platform::Window(Document, true)
{
    setWindowTitle(QStringLiteral("Test Server"));
    setContentSize(443, 380, true);
    body()->setMinimumSize(456, 250);  // wider than the window opens
    setMaximumSize(32000, 32000);
    QWidget* b = body();
    QFont base = platform::Fonts::system(12);
    b->setFont(base);

    // setAutoDefault(false) keeps a focused button from becoming the default button, and layout_
    // takes over each button's fixed place once the window resizes.
    auto button = [b](const QString& caption, int x, int y, int w, int h) {
        auto* p = new QPushButton(caption, b);
        p->setGeometry(x, y, w, h);
        p->setAutoDefault(false);
        return p;
    };
    pmServers = new QComboBox(b);
    pmServers->setGeometry(64, 9, 165, 24);
    // This placeholder is only seen until LoadServers empties the popup and refills it from the
    // Servers table.
    pmServers->addItem(QStringLiteral("No Servers"));
    pbDisconnect = button(QStringLiteral("Disconnect"), 250, 9, 89, 22);
    // Disconnect stays off until Connected runs after a finished sign-on.
    pbDisconnect->setEnabled(false);
    pbConnect = button(QStringLiteral("Connect"), 346, 9, 78, 22);
    efResponse = new QPlainTextEdit(b);
    efResponse->setGeometry(20, 40, 404, 291);
    efResponse->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    efResponse->setContextMenuPolicy(Qt::CustomContextMenu);
    pbHelp = button(QStringLiteral("Help"), 20, 345, 78, 22);
    QFont bold = pbHelp->font();
    bold.setBold(true);
    pbHelp->setFont(bold);
    efCommand = new QLineEdit(QStringLiteral("Type a command here such as, Help"), b);
    efCommand->setGeometry(113, 344, 217, 24);
    efCommand->setContextMenuPolicy(Qt::CustomContextMenu);
    // Key presses in the command field go to eventFilter first, which turns Return and Enter into
    // the one-character keys efCommand_KeyDown looks for.
    efCommand->installEventFilter(this);
    pbSend = button(QStringLiteral("Send"), 345, 345, 78, 22);
    stNewsServer = new QLabel(QStringLiteral("Servers:"), b);
    stNewsServer->setGeometry(10, 11, 51, 21);
    stNewsServer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    News = new platform::NewsSocket(this);
    News->setSecure(false);
    News->setConnectionType(1);

    // Builds a slot that calls the given member handler through platform::guard under the place
    // name. place points at a string literal, so capturing the pointer is enough.
    auto on = [this](const char* place, void (TestServer::*handler)()) {
        return [this, place, handler] { platform::guard(QString::fromLatin1(place), [&] { (this->*handler)(); }); };
    };
    // Index changes made while LoadServers refills the popup also fire this signal;
    // pmServers_Change ignores them until DoneLoading is true.
    connect(pmServers, &QComboBox::currentIndexChanged, this,
            on("TestServer.pmServers_Change", &TestServer::pmServers_Change));
    connect(pbDisconnect, &QPushButton::clicked, this,
            on("TestServer.pbDisconnect_Action", &TestServer::pbDisconnect_Action));
    connect(pbConnect, &QPushButton::clicked, this, on("TestServer.pbConnect_Action", &TestServer::pbConnect_Action));
    connect(pbHelp, &QPushButton::clicked, this, on("TestServer.pbHelp_Action", &TestServer::pbHelp_Action));
    connect(pbSend, &QPushButton::clicked, this, on("TestServer.pbSend_Action", &TestServer::pbSend_Action));
    // Each batch of data from the socket drives one step of the sign-on and command exchange.
    connect(News, &platform::NewsSocket::dataAvailable, this,
            on("TestServer.News_DataAvailable", &TestServer::News_DataAvailable));
    connect(efResponse, &QPlainTextEdit::customContextMenuRequested, this, [this](const QPoint& pos) {
        showEditMenu(efResponse, pos, &TestServer::efResponse_ContextualMenuAction);
    });
    connect(efCommand, &QLineEdit::customContextMenuRequested, this, [this](const QPoint& pos) {
        showEditMenu(efCommand, pos, &TestServer::efCommand_ContextualMenuAction);
    });

    centreOnScreen();
    Event_Open();

    layout_.setDesign(QSize(443, 380));
    using L = platform::EdgeLocks;
    layout_.add(pmServers, L::Left | L::Top);
    layout_.add(stNewsServer, L::Left | L::Top);
    layout_.add(pbDisconnect, L::Top | L::Right);
    layout_.add(pbConnect, L::Top | L::Right);
    layout_.add(efResponse, L::Left | L::Top | L::Right | L::Bottom);
    layout_.add(pbHelp, L::Left | L::Bottom);
    layout_.add(efCommand, L::Left | L::Right | L::Bottom);
    layout_.add(pbSend, L::Right | L::Bottom);
    // apply runs once here with the body's present size, which the 456 minimum may already have
    // made wider than the 443 design; bodyResized repeats it on every later resize.
    layout_.apply(body()->size());
}

void TestServer::AdjustForMac()
{
    // Each button gets the default system font, with only Help bold, in place of the sized font
    // the constructor gave the body.
    for (QPushButton* p : {pbConnect, pbDisconnect, pbHelp, pbSend}) {
        QFont f = platform::Fonts::system();
        f.setBold(p == pbHelp);
        p->setFont(f);
    }
}

void TestServer::Event_Open()
{
    AdjustForMac();
    // DoneLoading stays false while LoadServers changes the popup's selection, so those changes
    // are not taken as the user's choice.
    DoneLoading = false;
    // A failed open only warns; LoadServers then finds the database closed and leaves the popup
    // empty.
    if (!db.open(Code::fGlobalDB))
        platform::Dialogs::message(QStringLiteral("Can't open Quorvane-64.sqlite database file."));
    LoadServers();
    // Command and Send stay off until a sign-on completes in Connected.
    efCommand->setEnabled(false);
    pbSend->setEnabled(false);
    WriteResponse(QStringLiteral("For commands that return more than one line of data, such as the Help command, "
                                 "make sure to wait for the dot on a line by itself, which indicates that the "
                                 "server is done sending data.")
                  + Code::CRLF);
    WriteResponse(QStringLiteral("Ready."));
    DoneLoading = true;
}

void TestServer::LoadServers()
{
    // Removes every entry, including the "No Servers" placeholder.
    while (pmServers->count() > 0)
        pmServers->removeItem(0);
    db::Rows rows;
    if (db.isOpen()) {
        try {
            rows = db.query(QStringLiteral("Select * from Servers Order by Name"));
        } catch (const db::Error&) {
            // A failed query leaves the popup empty, the same as a closed database.
            rows.clear();
        }
    }
    for (const db::Row& r : rows) {
        pmServers->addItem(r.text(QStringLiteral("Name")), QVariant(r.integer(QStringLiteral("ID"))));
        // Each added row becomes current in turn; the choice made below replaces it.
        pmServers->setCurrentIndex(pmServers->count() - 1);
    }
    // With no rows the TheServer* fields keep what they held. At first open that is an empty URL,
    // which pbConnect_Action refuses.
    if (pmServers->count() == 0)
        return;
    // Reselects the server loaded before (TheServerID, 0 at first) if it is still listed;
    // otherwise the first entry by name is loaded.
    for (int i = 0; i < pmServers->count(); ++i)
        if (pmServers->itemData(i).toLongLong() == TheServerID) {
            pmServers->setCurrentIndex(i);
            LoadTheServer(pmServers->itemData(i).toLongLong());
            return;
        }
    pmServers->setCurrentIndex(0);
    LoadTheServer(pmServers->itemData(0).toLongLong());
}

void TestServer::LoadTheServer(qint64 id)
{
    db::Row r;
    if (db.isOpen()) {
        try {
            r = db.first(QStringLiteral("Select * from Servers where ID = ?"), {id});
        } catch (const db::Error&) {
            r = db::Row();
        }
    }
    if (r.columnCount() == 0) {
        // The server is gone (or unreadable): forget the one loaded before,
        // so that Connect never reaches a server the popup does not show.
        TheServerID = id;
        TheServerURL.clear();
        TheServerUsername.clear();
        TheServerPassword.clear();
        TheServerPort = 0;
        TheServerSSL = platform::NewsSocket::Plain;
        return;
    }
    TheServerID = r.integer(QStringLiteral("ID"));
    TheServerURL = r.text(QStringLiteral("URL"));
    TheServerUsername = r.text(QStringLiteral("Username"));
    TheServerPassword = r.text(QStringLiteral("Password"));
    TheServerPort = r.integer(QStringLiteral("Port"));
    // The SSL column's text becomes a code, which Connect compares with NewsSocket::Plain to pick
    // a plain or secure socket.
    TheServerSSL = Code::SSLStringToCode(r.text(QStringLiteral("SSL")));
}

void TestServer::pmServers_Change()
{
    // Skips changes made during loading and the -1 index an empty combo box reports.
    if (!DoneLoading || pmServers->currentIndex() < 0)
        return;
    LoadTheServer(pmServers->currentData().toLongLong());
}

void TestServer::pbConnect_Action()
{
    // An empty URL covers both an empty server list and a row that could not be read.
    if (TheServerURL.isEmpty()) {
        platform::Dialogs::message(QStringLiteral("Please enter a news server."));
        return;
    }
    Connect();
}

void TestServer::Connect()
{
    // For Plain only the secure flag is cleared, and the connection type set earlier stays.
    // Otherwise the SSL code itself becomes the connection type.
    const bool secure = TheServerSSL != platform::NewsSocket::Plain;
    News->setSecure(secure);
    if (secure)
        News->setConnectionType(TheServerSSL);
    WriteResponse(QStringLiteral("-->Connecting to ") + TheServerURL + QStringLiteral(" ")
                  + Code::SSLCodeToString(TheServerSSL) + QStringLiteral("..."));
    News->setAddress(TheServerURL);
    News->setPort(TheServerPort);
    // State is set before connecting so that the first data event, the server's greeting, is
    // handled as the connect step.
    State = QStringLiteral("connect");
    News->connectToServer();
}

void TestServer::News_DataAvailable()
{
    // Latin-1 turns each byte into exactly one character, so any reply bytes show as text.
    WriteResponse(QString::fromLatin1(News->readAll()));
    // One step per data event, whatever the server said: the user reads the
    // replies in the log.
    if (State == QLatin1String("connect")) {
        // Without a user name the greeting alone finishes the sign-on. With one, AUTHINFO USER
        // goes out, and the next reply leads to AUTHINFO PASS.
        if (!TheServerUsername.isEmpty()) {
            State = QStringLiteral("sent username");
            WriteResponse(QStringLiteral("-->Sending username..."));
            send(QStringLiteral("AUTHINFO USER ") + TheServerUsername);
        } else {
            Connected();
            WriteResponse(QStringLiteral("Ready."));
            SelectAndFocusCommand();
        }
    } else if (State == QLatin1String("sent username")) {
        State = QStringLiteral("sent password");
        // The password goes to the server only; the log never shows it.
        WriteResponse(QStringLiteral("-->Sending password..."));
        send(QStringLiteral("AUTHINFO PASS ") + TheServerPassword);
    } else if (State == QLatin1String("sent password")) {
        Connected();
        WriteResponse(QStringLiteral("Ready."));
        SelectAndFocusCommand();
    } else if (State == QLatin1String("sent command")) {
        // Focus and a full selection return to the field, so the next command can be typed over
        // the last one.
        SelectAndFocusCommand();
    } else if (State == QLatin1String("sent quit")) {
        // Only the reply to Quit sets the buttons back for a new connection.
        Disconnected();
    }
}

void TestServer::SendCommand()
{
    // Unlike the password, the command is echoed to the log; send adds the line end.
    WriteResponse(QStringLiteral("-->Sending command ") + efCommand->text() + QStringLiteral("..."));
    State = QStringLiteral("sent command");
    send(efCommand->text());
}

void TestServer::pbSend_Action() { SendCommand(); }

bool TestServer::efCommand_KeyDown(const QString& key)
{
    // 13 comes from Return and 3 from Enter, through eventFilter. Returning false means the key
    // still reaches the field as usual.
    if (key == QString(QChar(13)) || key == QString(QChar(3)))
        SendCommand();
    return false;
}

void TestServer::pbDisconnect_Action()
{
    WriteResponse(QStringLiteral("-->Signing off..."));
    State = QStringLiteral("sent quit");
    send(QStringLiteral("Quit"));
    // A connection that is already gone can send no reply to end the
    // exchange, so the console is set back at once.
    if (!News->isConnected())
        Disconnected();
}

// Every line sent is UTF-8 and ends in CR LF, the line end NNTP uses.
void TestServer::send(const QString& line) { News->write(line.toUtf8() + "\r\n"); }

void TestServer::WriteResponse(const QString& text)
{
    const QString entry = asLogText(text);
    QTextDocument* doc = efResponse->document();
    const qsizetype n = entry.size();
    // characterCount includes the document's final paragraph separator, so one is taken off to get
    // the visible length.
    const qsizetype length = doc->characterCount() - 1;
    // Past LogLimit, as many characters as the entry has are cut from the start. With 9,990 shown
    // and a 30-character entry, the first 30 go, leaving 9,960 plus the entry and its newline. An
    // entry at least as long as the whole log clears it instead.
    if (length + n > LogLimit) {
        if (n >= length) {
            efResponse->clear();
        } else {
            QTextCursor cut(doc);
            cut.setPosition(0);
            cut.setPosition(static_cast<int>(n), QTextCursor::KeepAnchor);
            cut.removeSelectedText();
        }
    }
    QTextCursor end(doc);
    end.movePosition(QTextCursor::End);
    end.insertText(entry + QLatin1Char('\n'));
    QScrollBar* bar = efResponse->verticalScrollBar();
    // Scrolls to the newest text after every write.
    bar->setValue(bar->maximum());
}

QString TestServer::logText() const { return efResponse->toPlainText(); }

void TestServer::Connected()
{
    // The reverse of Disconnected: Connect is disabled, and Disconnect, the command field and Send
    // are enabled.
    pbConnect->setEnabled(false);
    pbDisconnect->setEnabled(true);
    efCommand->setEnabled(true);
    pbSend->setEnabled(true);
    SelectAndFocusCommand();
}

void TestServer::Disconnected()
{
    pbConnect->setEnabled(true);
    pbDisconnect->setEnabled(false);
    efCommand->setEnabled(false);
    pbSend->setEnabled(false);
}

void TestServer::SelectAndFocusCommand()
{
    efCommand->selectAll();
    efCommand->setFocus();
}

// servers::sitePage resolves this path against the site's home page.
void TestServer::pbHelp_Action() { platform::Desktop::openUrl(servers::sitePage(QStringLiteral("/help/testserver.html"))); }

bool TestServer::Event_ConstructContextualMenu(QMenu* menu)
{
    // Every contextual menu in this window gets the same items from servers::appendEditItems; true
    // tells the caller to show it.
    servers::appendEditItems(menu);
    return true;
}

bool TestServer::efResponse_ContextualMenuAction(const QString& item)
{
    return servers::editFieldAction(efResponse, item);
}

bool TestServer::efCommand_ContextualMenuAction(const QString& item)
{
    return servers::editFieldAction(efCommand, item);
}

template <typename Field>
void TestServer::showEditMenu(Field* field, const QPoint& where, bool (TestServer::*action)(const QString&))
{
    // exec blocks until the user picks an item or dismisses the menu. A null result means it was
    // dismissed and nothing runs.
    QMenu menu;
    if (!Event_ConstructContextualMenu(&menu))
        return;
    if (QAction* chosen = menu.exec(field->mapToGlobal(where))) {
        const QString item = chosen->text();
        platform::guard(QStringLiteral("TestServer.ContextualMenuAction"), [&] { (this->*action)(item); });
    }
}

void TestServer::contextMenuEvent(QContextMenuEvent* event)
{
    // Elsewhere in the window the menu shows but its items act on nothing.
    QMenu menu;
    if (Event_ConstructContextualMenu(&menu))
        menu.exec(event->globalPos());
}

bool TestServer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == efCommand && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        QString text = key->text();
        // Return and Enter are mapped to fixed codes whatever text the key event carries; other
        // keys pass their own text.
        if (key->key() == Qt::Key_Return)
            text = QString(QChar(13));
        else if (key->key() == Qt::Key_Enter)
            text = QString(QChar(3));
        bool handled = false;
        platform::guard(QStringLiteral("TestServer.efCommand_KeyDown"), [&] { handled = efCommand_KeyDown(text); });
        // efCommand_KeyDown always returns false, so no key is swallowed here and every key also
        // reaches the field.
        if (handled)
            return true;
    }
    return platform::Window::eventFilter(watched, event);
}
