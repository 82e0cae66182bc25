#pragma once
// The application started with its own database and Downloads folder, move
// jobs written straight into the tables, and helpers that read the Move Job
// Manager's and the Mover windows' lists.

#include "core/Code.h"
#include "db/Database.h"
#include "postprocess/move/MoveJob.h"
#include "postprocess/move/Mover.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace movefix {

inline QStringList column(const QTreeWidget* list, int c)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(c);
    return out;
}

inline QList<int> selectedRows(const QTreeWidget* list)
{
    QList<int> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->isSelected())
            out << i;
    return out;
}

// The Mover windows that exist, oldest first.
inline QList<Mover*> movers()
{
    QList<Mover*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<Mover*>(w))
            out << m;
    std::sort(out.begin(), out.end(), [](Mover* a, Mover* b) { return a->JobID.toLongLong() < b->JobID.toLongLong(); });
    return out;
}

class MoveFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        startApp();
        downloads = Code::fDownloads.get();
        ASSERT_FALSE(downloads.isEmpty());
        QDir().mkpath(downloads);
        ASSERT_TRUE(conn.open(Code::fGlobalDB));
    }
    void TearDown() override
    {
        for (Mover* m : movers())
            finish(m);
        if (MoveJob::isOpen())
            MoveJob::existing()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A folder of the test's home, made when missing.
    QString folder(const QString& name)
    {
        const QString path = testHome() + "/" + name;
        QDir().mkpath(path);
        return path;
    }
    void put(const QString& name, const QByteArray& data = "data")
    {
        QFile f(downloads + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // A job row and its file rows; returns the job's ID.
    qint64 addJob(const QString& name, const QString& state, const QVariant& path, const QStringList& files = {})
    {
        EXPECT_TRUE(conn.exec("Insert into MoveJob (Name, Path, State) values (?, ?, ?)", {name, path, state}));
        const qint64 id = conn.lastInsertId();
        for (const QString& f : files)
            EXPECT_TRUE(conn.exec("Insert into MoveJobFiles (MoveJobID, Name, NZBFilesID) values (?, ?, ?)",
                                  {id, f, ++nzbFileID}));
        return id;
    }
    QString stateOf(qint64 id) { return conn.first("Select State from MoveJob where ID=?", {id}).text("State"); }
    QString listState(qint64 id)
    {
        QTreeWidget* list = MoveJob::existing()->JobList;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (MoveJob::rowID(list->topLevelItem(i)) == QString::number(id))
                return list->topLevelItem(i)->text(1);
        return "<no row>";
    }

    // Starts the mover's run at once (instead of a second later), waits for
    // its worker and delivers what it handed to the main thread.
    void finish(Mover* m)
    {
        QPointer<Mover> p = m;
        if (!p->worker())
            p->tStart_Action();
        MoveThread* t = p->worker();
        ASSERT_TRUE(t->wait(10000));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString downloads;
    db::Database conn;
    qint64 nzbFileID = 0;
};

}  // namespace movefix
