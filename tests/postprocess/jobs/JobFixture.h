#pragma once
// Shared set-up of the job manager tests: a started application with a
// Downloads folder of the test's own, queue rows the test chooses, and
// the two managers described side by side so that most tests run on both.

#include "core/Code.h"
#include "db/Database.h"
#include "download/window/Downloader.h"
#include "postprocess/jobs/ParJob.h"
#include "postprocess/jobs/RarJob.h"
#include "postprocess/par/Par.h"
#include "postprocess/rar/Rar.h"
#include "queue/Queue.h"
#include "queue/QueueList.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <ostream>

// One of the two managers, as the tests reach it.
struct Manager {
    const char* word;  // "Par" or "Rar"
    const char* jobTable;
    const char* filesTable;
    const char* jobColumn;
    const char* settingsTable;
    std::atomic<bool>* openFlag;
    jobs::JobManager* (*open)();
    void (*makeJob)(jobs::JobManager*);
    void (*deleteJob)(jobs::JobManager*);
    QPushButton* (*copyJobButton)(jobs::JobManager*);
    QPushButton* (*deleteJobButton)(jobs::JobManager*);
    // A report from a window the manager does not know.
    void (*report)(jobs::JobManager*, const QString&);
};

inline const Manager kParManager{
    "Par",
    "ParJob",
    "ParJobFiles",
    "ParJobID",
    "Settings_ParJob",
    &Code::ParJobOpen,
    []() -> jobs::JobManager* { return ParJob::instance(); },
    [](jobs::JobManager* m) { static_cast<ParJob*>(m)->pbCopyPar_Action(); },
    [](jobs::JobManager* m) { static_cast<ParJob*>(m)->pbDeletePar_Action(); },
    [](jobs::JobManager* m) { return static_cast<ParJob*>(m)->pbCopyPar; },
    [](jobs::JobManager* m) { return static_cast<ParJob*>(m)->pbDeletePar; },
    [](jobs::JobManager* m, const QString& s) { static_cast<ParJob*>(m)->ParWindowDone(s); },
};

inline const Manager kRarManager{
    "Rar",
    "RarJob",
    "RarJobFiles",
    "RarJobID",
    "Settings_RarJob",
    &Code::RarJobOpen,
    []() -> jobs::JobManager* { return RarJob::instance(); },
    [](jobs::JobManager* m) { static_cast<RarJob*>(m)->pbCopyRar_Action(); },
    [](jobs::JobManager* m) { static_cast<RarJob*>(m)->pbDeleteRar_Action(); },
    [](jobs::JobManager* m) { return static_cast<RarJob*>(m)->pbCopyRar; },
    [](jobs::JobManager* m) { return static_cast<RarJob*>(m)->pbDeleteRar; },
    [](jobs::JobManager* m, const QString& s) { static_cast<RarJob*>(m)->RarWindowDone(s); },
};

inline std::ostream& operator<<(std::ostream& os, const Manager& m) { return os << m.word; }

// The rows of a list: cell 0, and cell 1 when the list shows two columns.
inline QStringList rows(const QTreeWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* r = list->topLevelItem(i);
        out << (list->columnCount() > 2 ? r->text(0) + QStringLiteral("|") + r->text(1) : r->text(0));
    }
    return out;
}

// The run windows made for jobs (not the single tool windows), in no
// particular order.
template <class W>
QList<W*> runWindows()
{
    QList<W*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* r = qobject_cast<W*>(w); r && r != W::existing() && r->isVisible())
            found << r;
    return found;
}

class JobFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        startApp();
        downloads = useDownloadsFolder();
        Code::DeleteWhenDone = QStringLiteral("delete");
        Code::Downloading = false;
        Code::FirstRun = false;
        // Another run holds each tool: a started job's window waits, so no
        // tool runs unless a test lets it.
        Code::ParJobRunning = true;
        Code::RarJobRunning = true;
        Code::fParApp = QStringLiteral("/bin/true");
        letStartTakeUpRun();
        ASSERT_TRUE(conn.open(Code::fGlobalDB));
    }

    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        endToolWindows();
        Code::ParJobRunning = false;
        Code::RarJobRunning = false;
    }

    qint64 addJob(const Manager& m, const QString& name, const QString& state, qint64 nzbFileID = 0)
    {
        EXPECT_TRUE(conn.exec(QStringLiteral("Insert into %1 (Name, State, NZBFilesID) values (?, ?, ?)").arg(m.jobTable),
                              {name, state, nzbFileID}));
        return conn.lastInsertId();
    }
    qint64 addFile(const Manager& m, qint64 jobID, const QString& name, qint64 nzbFileID = 0)
    {
        EXPECT_TRUE(conn.exec(QStringLiteral("Insert into %1 (%2, Name, NZBFilesID) values (?, ?, ?)")
                                  .arg(m.filesTable, m.jobColumn),
                              {jobID, name, nzbFileID}));
        return conn.lastInsertId();
    }
    // Rows of a table as "Name|State" (jobs) or "job:Name" (files), by ID.
    QStringList jobRows(const Manager& m)
    {
        QStringList out;
        for (const db::Row& r : conn.query(QStringLiteral("Select Name, State from %1 order by ID").arg(m.jobTable)))
            out << r.text("Name") + "|" + r.text("State");
        return out;
    }
    QStringList fileRows(const Manager& m)
    {
        QStringList out;
        for (const db::Row& r :
             conn.query(QStringLiteral("Select %1, Name, NZBFilesID from %2 order by ID").arg(m.jobColumn, m.filesTable)))
            out << QStringLiteral("%1:%2:%3").arg(r.integer(m.jobColumn)).arg(r.text("Name")).arg(r.integer("NZBFilesID"));
        return out;
    }

    void touch(const QString& name)
    {
        QFile f(downloads + QStringLiteral("/") + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
    }
    QString inDownloads(const QString& name) const { return downloads + QStringLiteral("/") + name; }

    // The queue shows these files (name, NZBFiles ID) with the rows given
    // selected, and the Downloader is open with its Start button enabled.
    QueueList* queue(const QList<QPair<QString, qint64>>& files, const QList<int>& selected = {})
    {
        Queue* q = Queue::instance();
        q->List->deleteAllRows();
        for (const auto& f : files) {
            const int row = q->List->addRow(f.first);
            q->List->setCell(row, QueueList::kFileID, QString::number(f.second));
        }
        q->List->clearSelection();
        for (int i : selected)
            q->List->setSelected(i, true);
        Downloader::instance()->pbStart->setEnabled(true);
        return q->List;
    }

    // Closes a window as the user does and lets it go, so that the next
    // request makes a new one.
    static void closeNow(QWidget* w)
    {
        w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void select(QTreeWidget* list, const QList<int>& indexes)
    {
        list->clearSelection();
        for (int i : indexes)
            list->topLevelItem(i)->setSelected(true);
    }

    QString downloads;
    db::Database conn;
};

// The same tests on both managers.
class BothManagers : public JobFixture, public ::testing::WithParamInterface<Manager> {};
