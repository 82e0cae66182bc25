#include "MoveFixtures.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace movefix;

namespace {

class CheckFiles : public MoveFixture {};

}  // namespace

// One opening looks at every job once: only a waiting job whose files (at
// least one) are all in the Downloads folder starts, in a Mover of its own;
// a ready job without a usable folder ends "Problem" in list and table.
TEST_F(CheckFiles, OpeningStartsEveryReadyJob)
{
    const QString target = folder("target");
    const QString other = folder("other");
    put("a.rar");
    put("b.r00");
    put("c.nfo");
    QFile outside(testHome() + "/outside.bin");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();

    struct Case {
        const char* name;
        const char* state;
        QVariant path;
        QStringList files;
        const char* expected;
    };
    const Case cases[] = {
        {"no files", "Waiting", target, {}, "Waiting"},
        {"one missing", "Waiting", target, {"a.rar", "missing.r01"}, "Waiting"},
        {"outside the folder", "Waiting", target, {"../outside.bin"}, "Waiting"},
        {"ready", "Waiting", target, {"a.rar", "b.r00"}, "Running"},
        {"folder never chosen", "Waiting", QVariant(), {"c.nfo"}, "Problem"},
        {"empty folder", "Waiting", QString(""), {"c.nfo"}, "Problem"},
        {"folder deleted", "Waiting", testHome() + "/gone", {"c.nfo"}, "Problem"},
        {"relative folder", "Waiting", QString("target"), {"c.nfo"}, "Problem"},
        {"second ready", "Waiting", other, {"c.nfo"}, "Running"},
        {"running", "Running", target, {"c.nfo"}, "Running"},
        {"done", "Done", target, {"c.nfo"}, "Done"},
        {"problem", "Problem", target, {"c.nfo"}, "Problem"},
    };
    std::vector<qint64> ids;
    for (const Case& c : cases)
        ids.push_back(addJob(c.name, c.state, c.path, c.files));

    MoveJob* w = MoveJob::instance();
    ASSERT_TRUE(Code::MoveJobOpen);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(listState(ids[i]), cases[i].expected);
        EXPECT_EQ(stateOf(ids[i]), cases[i].expected);
    }

    const QList<Mover*> started = movers();
    ASSERT_EQ(started.size(), 2);
    EXPECT_EQ(started[0]->windowTitle(), "Move Job - ready");
    EXPECT_EQ(started[0]->JobID, QString::number(ids[3]));
    EXPECT_EQ(started[0]->Path, target);
    EXPECT_EQ(started[0]->Files, QStringList({downloads + "/a.rar", downloads + "/b.r00"}));
    EXPECT_EQ(column(started[0]->List, 0), QStringList({"a.rar", "b.r00"}));
    EXPECT_EQ(column(started[0]->List, 1), QStringList({"Waiting", "Waiting"}));
    EXPECT_EQ(selectedRows(started[0]->List), QList<int>{0});
    EXPECT_TRUE(started[0]->tStart->isActive());
    EXPECT_TRUE(started[0]->isVisible());
    EXPECT_EQ(started[1]->windowTitle(), "Move Job - second ready");

    // A second look starts nothing again.
    w->CheckFiles();
    EXPECT_EQ(movers().size(), 2);
    // After the opening: no job chosen, editing controls on.
    EXPECT_TRUE(selectedRows(w->JobList).isEmpty());
    EXPECT_TRUE(w->efName->isEnabled());
    EXPECT_FALSE(w->Disabled);
}

// While the manager is open and no edit is pending, the minute timer starts
// nothing; a completed file (the queue calls CheckFiles) or a pending edit
// does start the job.
TEST_F(CheckFiles, TimerLooksOnlyWhileAnEditIsPending)
{
    const qint64 first = addJob("first", "Waiting", folder("t1"), {"one.bin"});
    const qint64 second = addJob("second", "Waiting", folder("t2"), {"two.bin"});
    MoveJob* w = MoveJob::instance();
    EXPECT_TRUE(w->tCheck->isActive());
    EXPECT_EQ(w->tCheck->interval(), 60000);
    EXPECT_EQ(listState(first), "Waiting");

    put("one.bin");
    w->tCheck_Action();
    EXPECT_EQ(listState(first), "Waiting");
    EXPECT_TRUE(movers().isEmpty());

    w->CheckFiles();  // as after a completed download file
    EXPECT_EQ(listState(first), "Running");
    EXPECT_EQ(movers().size(), 1);

    put("two.bin");
    w->JobList->setCurrentItem(w->JobList->topLevelItem(1));
    w->efName->setText("second, renamed");  // an edit pending: Save is on
    ASSERT_TRUE(w->pbSaveChanges->isEnabled());
    w->tCheck_Action();
    EXPECT_EQ(listState(second), "Running");
    EXPECT_EQ(stateOf(second), "Running");
    EXPECT_EQ(movers().size(), 2);
}

// With the manager closed nothing starts; the next opening starts the job.
TEST_F(CheckFiles, ClosedManagerStartsNothing)
{
    const qint64 id = addJob("job", "Waiting", folder("t"), {"f.bin"});
    MoveJob::instance()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Code::MoveJobOpen);
    put("f.bin");
    QTest::qWait(10);
    EXPECT_EQ(stateOf(id), "Waiting");
    EXPECT_TRUE(movers().isEmpty());
    MoveJob::instance();
    EXPECT_EQ(stateOf(id), "Running");
    EXPECT_EQ(movers().size(), 1);
}

// Without a Downloads folder the check fails to its caller; the opening
// contains it and the window still opens.
TEST_F(CheckFiles, NoDownloadsFolderFailsToTheCaller)
{
    addJob("job", "Waiting", folder("t"), {"f.bin"});
    Code::fDownloads.clear();
    MoveJob* w = MoveJob::instance();
    EXPECT_TRUE(Code::MoveJobOpen);
    EXPECT_THROW(w->CheckFiles(), std::exception);
    EXPECT_TRUE(movers().isEmpty());
}
