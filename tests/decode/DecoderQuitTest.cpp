// The quit while a decoder works: the worker stops at a safe point or
// finishes its file, has ended when the quit steps are over, and a file it
// finished has been handed to the queue by then.

#include "DecodeFixtures.h"

#include "core/Task.h"
#include "postprocess/par/Par.h"
#include "postprocess/rar/Rar.h"

#include <QPointer>
#include <QThread>

#include <functional>

namespace {

struct Moment {
    const char* name;
    std::function<bool(const Decoder*)> reached;
    bool finished;  // the file must be done after the quit
};

// Waits for the worker without running the event loop: nothing of the
// main thread may move the file on (no interface tick hands it over).
bool spinUntil(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(60000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::yieldCurrentThread();
    }
    return true;
}

// Run windows there, shown or not: a window closed during its run stays
// hidden until the run is over.
int runWindows()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += qobject_cast<Par*>(w) || qobject_cast<Rar*>(w) ? 1 : 0;
    return n;
}

}  // namespace

TEST_F(DecodeTest, TheQuitLeavesEveryFileWholeAndNoDecoderAtWork)
{
    const std::vector<Moment> moments{
        {"joining", [](const Decoder* d) { return d->barPosition >= 2 && !d->Decoding && !d->ThreadFlag; }, false},
        {"decoding", [](const Decoder* d) { return d->Decoding.load(); }, false},
        {"hand-over waiting", [](const Decoder* d) { return d->CallQueueFileDone.load(); }, true},
    };
    const int parts = 120;
    const QByteArray data = fx::randomBytes(parts * 200000, 5);
    const std::vector<QByteArray> articles = fx::yencArticles(data, parts, "holiday.bin");
    useDownloadsFolder();

    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        if (&m != &moments.front()) {
            // A fresh start after the last quit.
            startApp();
            Code::ParJobRunning = true;  // a repair the completion starts waits
            startDebugLog();
            ASSERT_TRUE(conn.open(Code::fGlobalDB));
        }
        conn.exec("Delete from NZBFiles");
        QFile::remove(downloads("holiday.bin"));
        addFile(addNzb(QStringLiteral("n-%1.nzb").arg(m.name)), "obf.bin", segments(parts, "o", 200000));
        writeParts("obf.bin", articles);
        queue();  // the load finds the file complete
        QPointer<Decoder> d = startedDecoder();
        ASSERT_FALSE(d.isNull());
        d->tWatch_Action();
        d->tGUI->stop();  // no interface tick: only the quit may hand over
        ASSERT_TRUE(spinUntil([&] { return m.reached(d) || d->ThreadFlag; }));
        ASSERT_TRUE(m.reached(d)) << "the worker went past the moment";

        App::instance()->Quit(0);

        // Once the quit steps are over no worker runs.
        ASSERT_FALSE(d.isNull());
        EXPECT_FALSE(Concat::IsRunningFor(d));
        EXPECT_TRUE(d->ThreadFlag);
        EXPECT_FALSE(d->CallQueueFileDone);
        EXPECT_TRUE(tempFilesGone(d));
        // Either the file is whole in the Downloads folder, its parts gone
        // and its completion recorded, or nothing of it was placed and
        // every part is kept for the next start.
        const db::Row row = fileRow("holiday.bin");
        const bool done = QFile::exists(downloads("holiday.bin"));
        if (done || m.finished) {
            EXPECT_EQ(fx::readFile(downloads("holiday.bin")), data);
            EXPECT_EQ(partsLeft("obf.bin", parts), 0);
            ASSERT_GT(row.columnCount(), 0) << "a finished file whose completion never ran";
            EXPECT_EQ(row.text("MD5hash16"), fx::valueOf(data));
        } else {
            EXPECT_EQ(partsLeft("obf.bin", parts), parts);
            EXPECT_FALSE(QFile::exists(downloads("obf.bin")));
            const db::Row queued = fileRow("obf.bin");
            ASSERT_GT(queued.columnCount(), 0);
            EXPECT_TRUE(queued.text("MD5hash16").isEmpty()) << "recorded as done";
            EXPECT_TRUE(debugLog().contains("Stopped by the quit, part files kept: obf.bin"));
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        if (Queue::isOpen())
            delete Queue::existing();  // never shown here, so the quit left it
        conn.close();
    }
}

// A file finished before the quit and handed over by it is recorded, but
// the quit starts nothing the program would not be there to carry out:
// no repair, no extraction, no folder; a set is left unflagged, so that
// a later completion still starts it. No run is going, so a start would
// take the tool's gate at once.
TEST_F(DecodeTest, AFileHandedOverByTheQuitStartsNoPostProcessing)
{
    struct Case {
        const char* name;
        const char* queued;               // the file's queue name
        QByteArray bodyName;              // the name its articles carry
        std::vector<const char*> others;  // the rest of the queue, already present
        bool parSet;                      // with the file, a PAR2 set "movie.par2"
    };
    const std::vector<Case> cases{
        {"a set's last member", "obf.bin", "movie.part02.rar", {"movie.par2", "movie.part01.rar"}, true},
        {"the queue's last archive", "show.rar", "show.rar", {}, false},
        {"the queue's last file", "holiday.bin", "holiday.bin", {}, false},
    };
    const QByteArray data = fx::randomBytes(6000, 7);
    useDownloadsFolder();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases.front()) {
            startApp();
            startDebugLog();
            ASSERT_TRUE(conn.open(Code::fGlobalDB));
        }
        Code::ParJobRunning = false;  // no run going: a start would be real
        Code::RarJobRunning = false;
        for (const char* table : {"NZBFiles", "PAR2", "PAR2Files"})
            conn.exec(QStringLiteral("Delete from %1").arg(table));
        QDir(Code::fDownloads.get()).removeRecursively();
        QDir().mkpath(Code::fDownloads.get());

        const qint64 nzb = addNzb(QStringLiteral("%1.nzb").arg(c.name));
        for (const char* other : c.others) {
            addFile(nzb, other, segments(1, other));
            touchDownload(other);
        }
        addFile(nzb, c.queued, segments(2, "q"));
        writeParts(c.queued, fx::yencArticles(data, 2, c.bodyName));
        qint64 set = 0;
        if (c.parSet) {
            conn.exec("Insert into PAR2 (NZBID, Filename) values (?, 'movie.par2')", {nzb});
            set = conn.lastInsertId();
            for (const char* member : {"movie.part01.rar", "movie.part02.rar"})
                conn.exec("Insert into PAR2Files (PAR2ID, Filename) values (?, ?)", {set, QString(member)});
        }

        queue();
        QPointer<Decoder> d = startedDecoder();
        ASSERT_FALSE(d.isNull());
        ASSERT_TRUE(cycle(d, false));  // decoded; the hand-over waits
        ASSERT_TRUE(d->CallQueueFileDone);

        App::instance()->Quit(0);

        const QString completed = QString::fromLatin1(c.bodyName);
        EXPECT_EQ(fx::readFile(downloads(completed)), data);
        EXPECT_EQ(fileRow(completed).text("MD5hash16"), fx::valueOf(data)) << "the completion was not recorded";
        EXPECT_EQ(runWindows(), 0);
        EXPECT_FALSE(Code::ParJobRunning) << "a repair was started";
        EXPECT_FALSE(Code::RarJobRunning) << "an extraction was started";
        EXPECT_TRUE(desktop().folders.isEmpty());
        EXPECT_TRUE(debugLog().contains("Queue.StartPar: Quitting, post-processing left for the user: " + completed));
        if (c.parSet) {
            EXPECT_EQ(conn.first("Select count(*) as n from PAR2 where Done='y'").integer("n"), 0);
            EXPECT_EQ(conn.first("Select count(*) as n from PAR2Files where Done='y'").integer("n"), 0);
        }

        endToolWindows();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        if (Queue::isOpen())
            delete Queue::existing();

        if (c.parSet) {
            // The next start: the set's next completion starts its repair.
            startApp();
            Code::ParJobRunning = true;  // the started repair waits instead of running
            queue()->StartPar(completed, nzb);
            EXPECT_EQ(runWindows(), 1);
            EXPECT_EQ(conn.first("Select Done from PAR2 where ID=?", {set}).text("Done"), "y");
            endToolWindows();
            delete Queue::existing();
        }
        conn.close();
    }
}
