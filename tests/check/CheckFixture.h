/*
 * Shared setup for the check-window tests. SetUp starts the application, opens its own connection
 * to the global database and makes the Parts and Downloads folders. TearDown resets the clock
 * source, closes every top-level window and clears the trusted certificates. Tests fill NZBFiles
 * through queueFile with entries built by entries() and id(), add Servers rows through addServer,
 * then open the window with loaded() and read the list back with rowTexts(). StillClock can be set
 * as the platform clock source so a test moves time by hand.
 */
#pragma once
#include "check/CheckFiles.h"
#include "check/CheckList.h"
#include "core/Code.h"
#include "db/Database.h"
#include "download/window/Downloader.h"
#include "platform/Clock.h"
#include "platform/NewsSocket.h"
#include "support/AppFixture.h"
#include "support/NntpServer.h"
#include "support/SavedPart.h"
#include "support/Wait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

// Lets googletest print a QString in failure messages as quoted text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// A clock that stands still until the test moves it.
class StillClock : public platform::ClockSource {
public:
    // Runs at 60 ticks a second: 1000 ms gives 60 ticks.
    std::int64_t ticks() override { return at.toMSecsSinceEpoch() * 60 / 1000; }
    QDateTime now() override { return at; }
    // Tests move time only through this field.
    QDateTime at = QDateTime(QDate(2024, 5, 1), QTime(12, 0));
};

// One Servers row.
struct ServerRow {
    QString name;
    // Defaults: the loopback address, port 119, one connection, groups selected, no TLS and
    // active.
    QString url = QStringLiteral("127.0.0.1");
    quint16 port = 119;
    qint64 connections = 1;
    QString user;
    QString password;
    QString setGroup = QStringLiteral("y");
    QString ssl = QStringLiteral("off");
    QString active = QStringLiteral("y");
};

// A started application with its Parts and Downloads folders, and a
// connection of the test's own to fill the queue and the server list.
class CheckFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        startApp();
        ASSERT_TRUE(conn.open(Code::fGlobalDB));
        Code::FirstRun = false;
        QDir().mkpath(Code::fParts.get());
        QDir().mkpath(Code::fDownloads.get());
        dialogs().clear();
        desktop().clear();
    }
    void TearDown() override
    {
        // A test's own clock is gone by now; closing windows reads the time.
        platform::Clock::setSource(nullptr);
        // Closing every top-level window and then processing events lets the close handlers run
        // before the next test starts.
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QApplication::processEvents();
        // Resetting to no trusted certificates keeps a TLS test's CA from carrying into other
        // tests.
        platform::NewsSocket::setTrustedCertificates({});
    }

    // One queued file; parts as "number-bytes-id" entries.
    qint64 queueFile(const QString& name, const QStringList& parts, const QString& groups = "alt.binaries.test")
    {
        // order_ rises by one per call, so files are queued in the order the test adds them.
        const qint64 order = ++order_;
        // The parts are stored tab-joined, and TotalParts is their count.
        EXPECT_TRUE(conn.exec(QStringLiteral("Insert into NZBFiles (Filename, TotalParts, Parts, Groups, TheOrder) "
                                             "values (?, ?, ?, ?, ?)"),
                              {name, parts.size(), parts.join('\t'), groups, order}))
            << conn.error().toStdString();
        return conn.lastInsertId();
    }
    static QString id(const QString& stem, int n) { return stem + QString::number(n) + "@test"; }
    // Entries "n-100-<stem>n@test" for the numbers given.
    static QStringList entries(const QString& stem, std::initializer_list<int> numbers)
    {
        QStringList out;
        for (int n : numbers)
            out << QString::number(n) + "-100-" + id(stem, n);
        return out;
    }

    static void touch(const QString& path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    void partOnDisk(const QString& name, int number)
    {
        EXPECT_TRUE(support::writeSavedPart(name, number)) << name.toStdString();
    }
    void inDownloads(const QString& name) { touch(Code::fDownloads.get() + "/" + name); }

    qint64 addServer(const ServerRow& r)
    {
        EXPECT_TRUE(conn.exec(QStringLiteral("Insert into Servers (Name, URL, Port, Connections, Username, Password, "
                                             "SetGroup, SSL, Active) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                              {r.name, r.url, r.port, r.connections, r.user, r.password, r.setGroup, r.ssl, r.active}))
            << conn.error().toStdString();
        return conn.lastInsertId();
    }

    static CheckFiles* window()
    {
        CheckFiles* w = CheckFiles::instance();
        w->show();
        return w;
    }
    // The window with its list loaded at once rather than after 100 ms.
    static CheckFiles* loaded()
    {
        CheckFiles* w = window();
        // Stopping the timer first keeps it from firing a second load later.
        w->LoadTimer->stop();
        w->LoadTimer_Action();
        return w;
    }
    static QStringList rowTexts(CheckFiles* w)
    {
        QStringList rows;
        for (int r = 0; r < w->List->rowCount(); ++r)
            rows << QStringList{w->List->cell(r, 0), w->List->cell(r, 1), w->List->cell(r, 2), w->List->cell(r, 3)}
                        .join('|');
        return rows;
    }
    static Downloader* downloader() { return Downloader::instance(); }

    db::Database conn;
    qint64 order_ = 0;
};
