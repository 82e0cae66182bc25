/*
 * Sets up the tests of the Servers window: each test starts the application, opens a second
 * database connection of its own and puts the first-run, no-servers and downloader-open flags into
 * a known state, then empties the recorded dialogs and desktop calls. Tests store rows through
 * addServer, which writes a ServerRow with a value for every column, and then open the window
 * through open(), which shows the one instance. The static helpers read the window back: listed
 * and rowNamed walk the list by its first column, buttons reports Save, Cancel and Make New
 * Server, and editors, editorsEnabled and editorsEmpty look at the nine editing controls together.
 * stored and serverCount query the table directly, so a test can tell what was written from what
 * is shown.
 */
#pragma once
#include "config/servers/Servers.h"
#include "core/Code.h"
#include "db/Database.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// One Servers row as the tests write and read it.
struct ServerRow {
    QString name;
    QString url = QStringLiteral("news.test.example");
    QString user;
    QString password;
    // Connections and port are QVariant so a test can store text where a number is expected, as
    // "x4" or "abc".
    QVariant connections = 2;
    QVariant port = 119;
    QString active = QStringLiteral("y");
    QString setGroup = QStringLiteral("y");
    QString ssl = QStringLiteral("off");
};

// A started application with a fresh database, and a second connection of
// the test's own to look at and change the Servers table behind the windows.
class ServersFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        startApp();
        // An ASSERT in SetUp ends it at once, so no flag below is set when the database cannot be
        // opened.
        ASSERT_TRUE(conn.open(Code::fGlobalDB));
        Code::FirstRun = false;
        // Starting with NoServers true lets a test see a successful save turn it false.
        Code::NoServers = true;
        Code::DownloaderOpen = false;
        dialogs().clear();
        desktop().clear();
    }

    qint64 addServer(const ServerRow& r)
    {
        EXPECT_TRUE(conn.exec(QStringLiteral("Insert into Servers (Name, URL, Username, Password, Connections, Port, "
                                             "Active, SetGroup, SSL) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                              {r.name, r.url, r.user, r.password, r.connections, r.port, r.active, r.setGroup,
                               r.ssl}))
            << conn.error().toStdString();
        // The new row's ID, which stored() takes to read the row back.
        return conn.lastInsertId();
    }
    qint64 addServer(const QString& name)
    {
        ServerRow r;
        r.name = name;
        return addServer(r);
    }
    db::Row stored(qint64 id) { return conn.first(QStringLiteral("Select * from Servers where ID=?"), {id}); }
    int serverCount() { return conn.first(QStringLiteral("Select count(*) from Servers")).value(0).toInt(); }

    // The Servers window, opened as the menu opens it.
    Servers* open()
    {
        Servers* w = Servers::instance();
        w->show();
        return w;
    }
    static QStringList listed(Servers* w)
    {
        QStringList names;
        for (int i = 0; i < w->ServersList->topLevelItemCount(); ++i)
            names << w->ServersList->topLevelItem(i)->text(0);
        return names;
    }
    static QTreeWidgetItem* rowNamed(Servers* w, const QString& name)
    {
        for (int i = 0; i < w->ServersList->topLevelItemCount(); ++i)
            if (w->ServersList->topLevelItem(i)->text(0) == name)
                return w->ServersList->topLevelItem(i);
        // Null when no row has that name; select turns that into a failed assertion.
        return nullptr;
    }
    static void select(Servers* w, const QString& name)
    {
        QTreeWidgetItem* row = rowNamed(w, name);
        ASSERT_NE(row, nullptr) << name.toStdString();
        w->ServersList->setCurrentItem(row);
    }
    // Save, Cancel and Make New Server enabled, in this order.
    static std::tuple<bool, bool, bool> buttons(Servers* w)
    {
        return {w->pbSaveChanges->isEnabled(), w->pbCancel->isEnabled(), w->pbMakeNewServer->isEnabled()};
    }
    static QList<QWidget*> editors(Servers* w)
    {
        return {w->efName,  w->efURL, w->efUserName, w->efPassword,  w->efConnections,
                w->efPort,  w->pmSSL, w->boxActive,  w->boxSetGroup};
    }
    static bool editorsEnabled(Servers* w, bool enabled)
    {
        for (QWidget* e : editors(w))
            if (e->isEnabled() != enabled)
                return false;
        return true;
    }
    static bool editorsEmpty(Servers* w)
    {
        for (QLineEdit* f : {w->efName, w->efURL, w->efUserName, w->efPassword, w->efConnections, w->efPort})
            if (!f->text().isEmpty())
                return false;
        // Index 0 in the SSL list and two unticked boxes count as empty along with the six blank
        // fields.
        return w->pmSSL->currentIndex() == 0 && !w->boxActive->isChecked() && !w->boxSetGroup->isChecked();
    }

    db::Database conn;
};
