// The decoder window's modes, decode-list entries, geometry and the rules
// by which its timers meet the worker.

#include "DecodeFixtures.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

// A window whose worker only records what it was given, and can be held
// inside its run.
class RecordingDecoder : public Decoder {
public:
    std::atomic<bool> release{true};
    std::atomic<bool> entered{false};
    QString gotName;
    qint64 gotParts = -1;

    void Assemble() override
    {
        entered = true;
        gotName = TheFilename;
        gotParts = TotalParts;
        for (int i = 0; i < 10000 && !release; ++i)
            QThread::msleep(1);
    }
};

bool waitIdle(Decoder* d) { return QTest::qWaitFor([d] { return d->ThreadFlag.load(); }, 10000); }

}  // namespace

TEST_F(DecodeTest, TheEntryIsSplitAtItsFirstDash)
{
    RecordingDecoder* d = fx::openDecoder<RecordingDecoder>(1);
    d->pbStart_Action();
    const std::vector<std::tuple<QString, qint64, QString>> cases{
        {"12-my-file.rar", 12, "my-file.rar"},
        {"37-a-b.rar", 37, "a-b.rar"},
        {"x-name.bin", 0, "name.bin"},
    };
    for (const auto& [entry, parts, name] : cases) {
        SCOPED_TRACE(entry.toStdString());
        queue()->DecodeStack.push_front(entry);
        d->tWatch_Action();
        ASSERT_TRUE(waitIdle(d));
        EXPECT_EQ(d->gotParts, parts);
        EXPECT_EQ(d->gotName, name);
        EXPECT_EQ(d->Bar1->maximum(), parts);
        EXPECT_EQ(d->Bar1->value(), 0);
        EXPECT_EQ(d->stStatus->text(), "Assembling: " + name);
    }
    EXPECT_TRUE(d->tGUI->isActive());
}

TEST_F(DecodeTest, StartStopAndWait)
{
    RecordingDecoder* d = fx::openDecoder<RecordingDecoder>(1);
    EXPECT_EQ(d->windowTitle(), "Decoder 1");
    EXPECT_EQ(d->DecodeMode, "Wait");
    EXPECT_TRUE(d->tWatch->isActive());
    EXPECT_FALSE(d->tGUI->isActive());
    EXPECT_FALSE(d->pbStop->isEnabled());

    // In "Wait" a listed file is not taken.
    queue()->DecodeStack.push_front("1-a.bin");
    d->tWatch_Action();
    EXPECT_EQ(queue()->DecodeStack.size(), 1u);

    // Stop while a file is in work: the file is finished first.
    d->pbStart_Action();
    d->release = false;
    d->tWatch_Action();
    ASSERT_TRUE(QTest::qWaitFor([d] { return d->entered.load(); }, 10000));
    d->pbStop_Action();
    EXPECT_EQ(d->DecodeMode, "Stop");
    EXPECT_FALSE(d->pbStop->isEnabled());
    EXPECT_EQ(d->pbStop->text(), "Wait...");
    d->tWatch_Action();
    EXPECT_EQ(d->DecodeMode, "Stop");  // the worker still runs
    // Start while the stop is pending cancels it; the caption waits for a
    // later stop to complete.
    d->pbStart_Action();
    EXPECT_EQ(d->DecodeMode, "Scan");
    EXPECT_TRUE(d->pbStop->isEnabled());
    EXPECT_EQ(d->pbStop->text(), "Wait...");
    d->pbStop_Action();
    d->release = true;
    ASSERT_TRUE(waitIdle(d));
    d->tWatch_Action();
    EXPECT_EQ(d->DecodeMode, "Wait");
    EXPECT_TRUE(d->pbStart->isEnabled());
    EXPECT_FALSE(d->pbStop->isEnabled());
    EXPECT_EQ(d->pbStop->text(), "Stop");

    // Stop while idle in "Scan": "Wait" at the next tick.
    d->pbStart_Action();
    d->pbStop_Action();
    d->tWatch_Action();
    EXPECT_EQ(d->DecodeMode, "Wait");
}

TEST_F(DecodeTest, TwoWindowsTakeOneEntryEach)
{
    RecordingDecoder* one = fx::openDecoder<RecordingDecoder>(1);
    conn.exec("INSERT INTO Decoders (Top, Left, Height, Width) VALUES (200, 50, 75, 356)");
    RecordingDecoder* two = fx::openDecoder<RecordingDecoder>(2);
    for (RecordingDecoder* d : {one, two}) {
        d->release = false;
        d->pbStart_Action();
    }
    queue()->DecodeStack.push_front("1-first.bin");
    queue()->DecodeStack.push_front("1-second.bin");
    one->tWatch_Action();
    two->tWatch_Action();
    one->tWatch_Action();  // busy: takes nothing
    EXPECT_TRUE(queue()->DecodeStack.empty());
    for (RecordingDecoder* d : {one, two})
        d->release = true;
    ASSERT_TRUE(waitIdle(one) && waitIdle(two));
    EXPECT_EQ(one->gotName, "first.bin");
    EXPECT_EQ(two->gotName, "second.bin");
}

// The window holds one finished file at a time: the next is taken only
// once the interface timer has handed the first to the queue. And a second
// window of the same ID waits while the first uses their temporary files.
TEST_F(DecodeTest, ANextFileWaitsForTheHandOverAndForTheSameIdsWorker)
{
    addFile(addNzb("n.nzb"), "done.bin", segments(1, "d"));
    queue();
    touchDownload("done.bin");
    RecordingDecoder* d = fx::openDecoder<RecordingDecoder>(1);
    d->pbStart_Action();
    {
        std::lock_guard<std::mutex> lock(d->fieldsLock);
        d->pTheFilename = "done.bin";
        d->pfTemp = downloads("done.bin");
        d->CallQueueFileDone = true;
    }
    queue()->DecodeStack.push_front("1-next.bin");
    d->tWatch_Action();
    EXPECT_EQ(queue()->DecodeStack.size(), 1u);
    d->tGUI_Action();
    EXPECT_EQ(list()->cell(0, 1), "Yes");
    EXPECT_TRUE(d->pTheFilename.isEmpty());

    RecordingDecoder* twin = fx::openDecoder<RecordingDecoder>(1);
    twin->pbStart_Action();
    d->release = false;
    d->tWatch_Action();
    ASSERT_TRUE(QTest::qWaitFor([d] { return d->entered.load(); }, 10000));
    queue()->DecodeStack.push_front("1-later.bin");
    twin->tWatch_Action();
    EXPECT_EQ(queue()->DecodeStack.size(), 1u);
    d->release = true;
    ASSERT_TRUE(waitIdle(d));
    twin->tWatch_Action();
    ASSERT_TRUE(waitIdle(twin));
    EXPECT_EQ(twin->gotName, "later.bin");
}

TEST_F(DecodeTest, GeometryIsCorrectedAndStored)
{
    conn.exec("Update Decoders Set Top=0, Left=-5, Height=50, Width=100 where ID=1");
    RecordingDecoder* d = fx::openDecoder<RecordingDecoder>(1);
    EXPECT_EQ(d->geometry(), QRect(10, 70, 356, 75));
    EXPECT_EQ(d->minimumSize(), QSize(356, 75));

    // A window at the top edge stores nothing.
    QApplication::processEvents();
    const auto stored = [&] {
        const db::Row r = conn.first("Select * from Decoders where ID=1");
        return QRect(r.integer("Left"), r.integer("Top"), r.integer("Width"), r.integer("Height"));
    };
    const QRect before = stored();
    d->hide();  // so that the platform leaves the geometry as set
    d->setGeometry(30, 0, 400, 100);
    d->SaveSize();
    EXPECT_EQ(stored(), before);

    // A resize stores the frame; the controls follow the edges.
    d->setGeometry(40, 120, 456, 95);
    d->show();
    QApplication::processEvents();
    EXPECT_EQ(stored(), QRect(40, 120, 456, 95));
    EXPECT_EQ(d->Bar1->geometry(), QRect(5, 7, 446, 12));
    EXPECT_EQ(d->pbStop->geometry().topLeft(), QPoint(390, 49));
    EXPECT_EQ(d->pbHelp->geometry().topLeft(), QPoint(5, 49));
    EXPECT_EQ(d->stStatus->geometry(), QRect(5, 75, 446, 18));
}

TEST_F(DecodeTest, HelpActivationAndProgressDisplay)
{
    RecordingDecoder* d = fx::openDecoder<RecordingDecoder>(1);
    desktop().clear();  // the first start's thanks page
    d->pbHelp_Action();
    ASSERT_EQ(desktop().urls.size(), 1) << desktop().urls.join(", ").toStdString();
    EXPECT_TRUE(desktop().urls.front().endsWith("/usenet/quorvane/decoder?source=Quorvane"));

    Code::TopDecoderID = 7;
    QApplication::setActiveWindow(d);
    EXPECT_EQ(Code::TopDecoderID, 1);

    // While decoding, the watch timer turns the byte count into a
    // percentage of 1.2 times the joined size, truncated.
    d->DecodeMode = "Scan";
    d->TotalDecodeBytes = 1200;
    d->DecodeFileLength = 999;
    d->Decoding = true;
    d->tWatch_Action();
    EXPECT_EQ(d->barPosition, 83);
    d->TotalDecodeBytes = 0;  // nothing joined: no division by zero
    d->tWatch_Action();
    EXPECT_EQ(d->barPosition, 0);
    d->Decoding = false;
    d->barMax = 100;
    d->barPosition = 42;
    d->tGUI_Action();
    EXPECT_EQ(d->Bar1->maximum(), 100);
    EXPECT_EQ(d->Bar1->value(), 42);
}

// The queue window closed by the user is made and shown again when a
// started decoder asks it for the next file.
TEST_F(DecodeTest, AClosedQueueWindowOpensAgainForTheNextFile)
{
    RecordingDecoder* d = fx::openDecoder<RecordingDecoder>(1);
    d->pbStart_Action();
    queue()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(Queue::isOpen());
    d->tWatch_Action();
    ASSERT_TRUE(Queue::isOpen());
    EXPECT_TRUE(Queue::existing()->isVisible());
}
