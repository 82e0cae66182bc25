/*
 * Checks the queue's per-file bookkeeping during a run. `PartDone` counts finished parts per row
 * and puts a complete file on `DecodeStack` once, as "total-name", and `FeedDecoder` takes entries
 * first in, first out. Also covered are the error and active-part updates, the byte totals summed
 * from hidden cells, and the force-decode command, whose prompts `dialogs()` records and answers.
 */
#include "QueueFixture.h"

#include <QLabel>
#include <QProgressBar>

TEST_F(QueueTest, PartDoneCountsUntilTheFileIsCompleteThenQueuesItOnce)
{
    const qint64 nzb = addNzb("n.nzb");
    addFile(nzb, "a.rar", segments(3, "a"));
    addFile(nzb, "B.rar", segments(3, "b"));
    Queue* q = queue();
    list()->setListIndex(0);
    const int bar = q->Bar1->value();

    // Names match rows in any letter case, and the call selects the matched row.
    q->PartDone("b.RAR");  // another file than the selected one, in other letter case
    EXPECT_EQ(list()->cell(1, 3), "1");
    EXPECT_EQ(list()->listIndex(), 1);
    q->PartDone("b.rar");
    EXPECT_TRUE(q->DecodeStack.empty());
    // The third part brings the done count to the total of 3, so the entry uses the row's own name
    // and total: "3-B.rar".
    q->PartDone("b.rar");
    EXPECT_EQ(list()->cell(1, 3), "3");
    EXPECT_EQ(std::vector<QString>(q->DecodeStack.begin(), q->DecodeStack.end()), std::vector<QString>{"3-B.rar"});
    EXPECT_EQ(q->stStatus->text(), "Files ready to decode=1");
    // A fourth part counts past the total but does not queue the file again.
    q->PartDone("b.rar");
    EXPECT_EQ(list()->cell(1, 3), "4");
    EXPECT_EQ(q->DecodeStack.size(), 1u);
    // The progress bar rose once for each of the four calls that matched a row.
    EXPECT_EQ(q->Bar1->value(), bar + 4);

    // An empty or unknown name changes no row.
    q->PartDone("");
    q->PartDone("nothing.rar");
    EXPECT_EQ(list()->cell(0, 3), "");
}

TEST_F(QueueTest, TheDecodeListIsFirstInFirstOut)
{
    const qint64 nzb = addNzb("n.nzb");
    for (const char* name : {"A-1.rar", "B.rar", "C.rar"})
        addFile(nzb, name, segments(1, name));
    Queue* q = queue();
    q->stStatus->setText("untouched");
    // An empty list returns an empty string and leaves the status text alone.
    EXPECT_EQ(q->FeedDecoder(), "");
    EXPECT_EQ(q->stStatus->text(), "untouched");
    for (const char* name : {"A-1.rar", "B.rar", "C.rar"})
        q->PartDone(name);
    EXPECT_EQ(q->FeedDecoder(), "1-A-1.rar");
    EXPECT_EQ(q->FeedDecoder(), "1-B.rar");
    // After a take, the status shows how many entries remain.
    EXPECT_EQ(q->stStatus->text(), "Files ready to decode=1");
    EXPECT_EQ(q->FeedDecoder(), "1-C.rar");
    EXPECT_EQ(q->FeedDecoder(), "");
}

TEST_F(QueueTest, ErrorsAndActivePartsChangeOnlyForKnownNames)
{
    addFile(addNzb("n.nzb"), "a.rar", segments(2, "a"));
    Queue* q = queue();
    Part p;
    p.Filename = "A.RAR";
    // Each call on a known name, in any letter case, adds one to column 4; the unknown name is
    // ignored, giving "2".
    q->UpdatePartErrors(p);
    q->UpdatePartErrors(p);
    p.Filename = "other";
    q->UpdatePartErrors(p);
    EXPECT_EQ(list()->cell(0, 4), "2");

    Code::aActiveParts.add("m1");
    // Removing an id that is not there leaves the others in place.
    q->RemoveFromActiveParts("m2");
    EXPECT_TRUE(Code::aActiveParts.contains("m1"));
    q->RemoveFromActiveParts("m1");
    EXPECT_TRUE(Code::aActiveParts.empty());
}

TEST_F(QueueTest, ByteTotalsSumTheHiddenCells)
{
    Queue* q = queue();
    double total = -1, done = -1;
    qint64 left = -1;
    // An empty queue sets all three outputs to zero.
    q->SumByteTotals(total, done, left);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(left, 0);

    const qint64 nzb = addNzb("n.nzb");
    addFile(nzb, "a.rar", segments(4, "a", 250));   // 1000 bytes, 1 part present
    addFile(nzb, "b.rar", segments(2, "b", 50));    // 100 bytes, finished
    touchPart("a.rar", 1);
    touchDownload("b.rar");
    q->Load();
    q->SumByteTotals(total, done, left);
    // The total is 1000 + 100; done is the 100 bytes of the finished b.rar; left is 3, a.rar's
    // four parts less its one saved part.
    EXPECT_EQ(total, 1100);
    EXPECT_EQ(done, 100);
    EXPECT_EQ(left, 3);
}

TEST_F(QueueTest, ForceDecodeAsksAndQueuesTheSelectedFilesWithParts)
{
    const qint64 nzb = addNzb("n.nzb");
    addFile(nzb, "a.rar", segments(3, "a"));
    addFile(nzb, "b.rar", segments(3, "b"));
    addFile(nzb, "c.rar", segments(3, "c"));
    touchPart("a.rar", 1);
    touchPart("c.rar", 2);
    Queue* q = queue();
    const QString line2 = "\r\n(Make sure the Decoder is on.)";
    struct Case {
        std::vector<int> selected;
        bool answer;
        QString message;
        std::vector<QString> queued;
    };
    // b.rar alone has no parts; one eligible file is named in the prompt and several are counted;
    // a "no" queues nothing, and a "yes" on all three queues c.rar ahead of a.rar.
    const Case cases[] = {
        {{}, true, "Please select a file on the Queue window first.", {}},
        {{1}, true, "No parts found for the file(s) you selected.", {}},
        {{0, 1}, true, "Force decoding of a.rar?" + line2, {"3-a.rar"}},
        {{0, 1, 2}, false, "Force decoding of 2 files?" + line2, {}},
        {{0, 1, 2}, true, "Force decoding of 2 files?" + line2, {"3-c.rar", "3-a.rar"}},
    };
    for (const Case& c : cases) {
        dialogs().clear();
        dialogs().answers = {c.answer};
        q->DecodeStack.clear();
        list()->clearSelection();
        for (int r : c.selected)
            list()->setSelected(r, true);
        q->ForceAssemble();
        EXPECT_EQ(dialogs().messages, QStringList{c.message});
        EXPECT_EQ(std::vector<QString>(q->DecodeStack.begin(), q->DecodeStack.end()), c.queued) << c.message.toStdString();
        if (c.message.startsWith("Force")) {
            EXPECT_EQ(dialogs().titles, QStringList{"Quorvane"});
            EXPECT_EQ(dialogs().cautions, QStringList{c.message});
        }
    }
    // The same file forced twice stands twice on the list.
    list()->clearSelection();
    list()->setSelected(0, true);
    // "3-c.rar" and "3-a.rar" remain from the last case, so forcing a.rar again makes three
    // entries: a duplicate is allowed.
    EXPECT_FALSE(q->_mForceDecode_Action());
    EXPECT_EQ(q->DecodeStack.size(), 3u);
}
