// The quit while a decoder works: the worker stops at a safe point or
// finishes its file, has ended when the quit steps are over, and a file it
// finished has been handed to the queue by then.

#include "DecodeFixtures.h"

#include "core/Task.h"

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
