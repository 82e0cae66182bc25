/*
 * Tests for the NZB import worker, which reads NZB files into queue rows and stores them in the
 * global database. Each test runs NZBParse synchronously through the ImportRun fixture, whose
 * hooks record every UI report and every message and can inject a stop decision. Results are
 * checked through queue rows, table counts, direct queries and the Code request flags that
 * ResetRequests clears. The cases cover parsing of odd but valid XML, file ordering, unique naming
 * against the queue and held files, the file-name problem report, and bail-outs and stops that
 * must roll back the NZB file in progress.
 */
#include "ImportFixtures.h"

#include "import/NZBParse.h"
#include "import/NzbDocument.h"
#include "hold/AdjustFilename.h"
#include "queue/Queue.h"
#include "support/AppFixture.h"
#include "support/Recorders.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace nzbfix;

namespace {

using Report = std::pair<QString, qint64>;

// Fixture that gives each test a running app, a temporary folder for NZB files and recorders for
// the worker's hooks.
class ImportRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        startApp();
        ASSERT_TRUE(dir.isValid());
        // Runs after the folder check so the Code request flags start clear; loops that call run
        // more than once call it again so each pass sees only its own requests.
        ResetRequests();
    }

    // Runs the worker on this thread over the given files.
    NZBParse::Outcome run(const QStringList& paths, std::function<bool()> stop = {})
    {
        // Cleared per call because several tests compare reports and messages to exact lists, and
        // a second run in one test must not see the first run's entries.
        reports.clear();
        messages.clear();
        NZBParse::Hooks hooks;
        // Every UI report is recorded in order and then handed to onReport, which lets a test act
        // on the database at an exact point in the run.
        hooks.UpdateUI = [this](const QString& key, qint64 value) {
            reports.emplace_back(key, value);
            if (onReport)
                onReport(key, value);
        };
        hooks.Message = [this](const QString& text) { messages << text; };
        // When the test gives no stop function, an empty std::function is passed on.
        hooks.StopRequested = std::move(stop);
        NZBParse parse(hooks);
        parse.ListOfFiles = paths;
        // Run executes on the calling thread, so every hook has fired and the database is final
        // when outcome is read.
        parse.Run();
        return parse.outcome();
    }

    QString write(const QString& name, const QByteArray& content) { return Write(dir, name, content); }

    QStringList filenames()
    {
        QStringList names;
        // Names come out in the order FileRows returns them, which the tests treat as queue order.
        for (const FileRow& r : FileRows())
            names << r.filename;
        return names;
    }

    QTemporaryDir dir;
    // Every UpdateUI call from the last run as a key and value pair.
    std::vector<Report> reports;
    // Runs on the run's thread at each report: what the main thread does
    // meanwhile, at a moment the test chooses.
    std::function<void(const QString& key, qint64 value)> onReport;
    // Texts passed to the Message hook during the last run.
    QStringList messages;
};

}  // namespace

TEST_F(ImportRun, RealLookingNzbBecomesSortedQueueRows)
{
    // The first posted file has three segments listed out of number order and a doubly escaped
    // subject and message id; the second is a one-segment par2 file.
    const QByteArray files =
        File("Set &amp;amp; more [2/2] - &quot;b.rar&quot; yEnc (1/3)", Group("alt.binaries.a") + Group("alt.binaries.b"),
             {{"2", "200", "m2-x@host"}, {"1", "100", "m1@host"}, {"3", "50", "&amp;lt;m3&amp;gt;"}}) +
        File("Set [1/2] - &quot;A.par2&quot; yEnc (1/1)", Group("alt.binaries.a"), {{"1", "10", "p1@host"}});
    const QString path = write("Set.nzb", Nzb(files));

    ASSERT_EQ(run({path}), NZBParse::Outcome::Completed) << messages.join("|").toStdString();
    EXPECT_TRUE(messages.isEmpty());

    const auto rows = FileRows();
    ASSERT_EQ(rows.size(), 2u);
    // A.par2 takes order 1 even though it is second in the document, so rows are not written in
    // document order.
    EXPECT_EQ(rows[0].filename, "A.par2");
    EXPECT_EQ(rows[0].order, 1);
    EXPECT_EQ(rows[0].ext, "par2");
    EXPECT_EQ(rows[1].filename, "b.rar");
    EXPECT_EQ(rows[1].order, 2);
    EXPECT_EQ(rows[1].ext, "rar");
    // Segments keep the document's order; ids are stored as given, doubly
    // escaped text comes out plain.
    EXPECT_EQ(rows[1].parts, "2-200-m2-x@host\t1-100-m1@host\t3-50-<m3>");
    EXPECT_EQ(rows[1].totalParts, 3);
    // 200 + 100 + 50 = 350, the sum of the three segment sizes of b.rar.
    EXPECT_EQ(rows[1].totalBytes, 350);
    EXPECT_EQ(rows[1].groups, "alt.binaries.a,alt.binaries.b");
    EXPECT_EQ(rows[1].subject, "Set & more [2/2] - \"b.rar\" yEnc (1/3)");
    EXPECT_EQ(rows[1].md5, "none");

    db::Database db;
    ASSERT_TRUE(db.open(Code::fGlobalDB));
    const db::Rows nzb = db.query("Select ID, Name, ExpectedBytes from NZB");
    ASSERT_EQ(nzb.size(), 1u);
    EXPECT_EQ(nzb[0].text("Name"), "Set.nzb");
    // 350 + 10: the NZB row holds the bytes of all its files.
    EXPECT_EQ(nzb[0].number("ExpectedBytes"), 360);
    EXPECT_EQ(rows[0].nzbId, nzb[0].integer("ID"));
    const db::Rows par2 = db.query("Select NZBID, Filename from PAR2");
    ASSERT_EQ(par2.size(), 1u);
    // Only the par2 file gets a PAR2 row.
    EXPECT_EQ(par2[0].text("Filename"), "A.par2");

    // bar1max is the file count minus one (2 files give 1; the empty NZB test gives -1), and
    // bar1progress then steps through 0 and 1 as each file is named.
    const std::vector<Report> expected{{"bar2progress", 1}, {"bar1progress", 0}, {"bar1max", 1},
                                       {"bar1progress", 0}, {"bar1progress", 1}};
    EXPECT_EQ(reports, expected);
    // On success the run disables import and queue, reloads the queue and closes the import
    // window; the queue is never re-enabled, unlike after a bail-out.
    EXPECT_TRUE(Code::ImportNzbDisable);
    EXPECT_TRUE(Code::QueueDisable);
    EXPECT_TRUE(Code::QueueLoad);
    EXPECT_TRUE(Code::ImportNZBClose);
    EXPECT_FALSE(Code::QueueEnable);
}

TEST_F(ImportRun, UnusualButValidContent)
{
    struct Case {
        const char* what;
        QByteArray file;
        QString parts;
        qint64 totalParts;
        double totalBytes;
        QString groups;
    };
    // In "bytes not plain numbers" the expected 14 is 1 + 1 + 0 + 12: each size counts only its
    // leading whole digits, so "1.9" adds 1 and "x7" adds 0. The raw text is still kept in parts.
    const Case cases[] = {
        {"no segments element", "<file subject=\"a.rar\"><groups><group>g</group></groups></file>", "", 0, 0, "g"},
        {"empty segments and groups", "<file subject=\"a.rar\"><groups/><segments></segments></file>", "", 0, 0, ""},
        {"bytes missing", File("a.rar", Group("g"), {{"1", "", "m1"}}).replace(" bytes=\"\"", ""), "1--m1", 1, 0, "g"},
        {"bytes not plain numbers", File("a.rar", Group("g"), {{"1", "1.9", "a"}, {"2", "1.9", "b"}, {"3", "x7", "c"}, {"4", "12abc", "d"}}),
         "1-1.9-a\t2-1.9-b\t3-x7-c\t4-12abc-d", 4, 14, "g"},
        {"groups in upper case names",
         "<file subject=\"a.rar\"><GROUPS><group>g1</group></GROUPS><Segments><segment bytes=\"5\" number=\"1\">i</segment></Segments></file>",
         "1-5-i", 1, 5, "g1"},
        {"id in CDATA and pretty-printed",
         "<file subject=\"a.rar\"><groups><group>\n  g\n</group></groups><segments><segment bytes=\"5\" "
         "number=\"1\">\n   id@x\n  </segment><segment bytes=\"1\" number=\"2\"><![CDATA[c&d@x]]></segment></segments></file>",
         "1-5-id@x\t2-1-c&d@x", 2, 6, "g"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing both tables between cases keeps exactly one row per case for FileRows.
        Exec("Delete from NZBFiles; Delete from NZB");
        ASSERT_EQ(run({write("u.nzb", Nzb(c.file))}), NZBParse::Outcome::Completed) << messages.join("|").toStdString();
        const auto rows = FileRows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].parts, c.parts);
        EXPECT_EQ(rows[0].totalParts, c.totalParts);
        EXPECT_EQ(rows[0].totalBytes, c.totalBytes);
        EXPECT_EQ(rows[0].groups, c.groups);
    }
}

TEST_F(ImportRun, Utf8AndLatin1SubjectsAreStoredAsText)
{
    const QByteArray utf8 = Nzb(File("\xc3\x9c" "ber caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac - &quot;\xc3\xa9t\xc3\xa9.rar&quot; (1/1)",
                                     Group("g"), {{"1", "1", "i"}}));
    // Declares ISO-8859-1, so its single-byte letter must be decoded by that encoding and come out
    // as the same text as the UTF-8 file's form.
    const QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><nzb><file subject=\"&quot;caf\xe9.rar&quot; "
                              "(1/1)\"><groups><group>g</group></groups><segments><segment bytes=\"1\" "
                              "number=\"1\">j</segment></segments></file></nzb>";
    ASSERT_EQ(run({write("utf8.nzb", utf8), write("latin1.nzb", latin1)}), NZBParse::Outcome::Completed);
    const auto rows = FileRows();
    ASSERT_EQ(rows.size(), 2u);
    // The UTF-8 NZB is listed first and its row comes first.
    EXPECT_EQ(rows[0].filename, QString::fromUtf8("\xc3\xa9t\xc3\xa9.rar"));
    EXPECT_EQ(rows[0].subject, QString::fromUtf8("\xc3\x9c" "ber caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac - \"\xc3\xa9t\xc3\xa9.rar\" (1/1)"));
    EXPECT_EQ(rows[1].filename, QString::fromUtf8("caf\xc3\xa9.rar"));
}

TEST_F(ImportRun, NzbWithoutFilesKeepsAnEmptyNzbRow)
{
    ASSERT_EQ(run({write("empty.nzb", Nzb(""))}), NZBParse::Outcome::Completed);
    EXPECT_EQ(Count("NZB"), 1);
    EXPECT_EQ(Count("NZBFiles"), 0);
    // With no files bar1max is -1 and no bar1progress report follows.
    const std::vector<Report> expected{{"bar2progress", 1}, {"bar1progress", 0}, {"bar1max", -1}};
    EXPECT_EQ(reports, expected);
}

// Every broken input ends the run with its message, leaves no row of the
// broken NZB file behind and hands the queue back.
TEST_F(ImportRun, BrokenInputBailsOutCleanly)
{
    struct Case {
        const char* what;
        QByteArray content;
        const char* message;
    };
    const QByteArray good = SimpleFile("good.rar");
    // The first four cases fail while reading the XML and share one message; the rest put a
    // well-formed file first, so its already written row must also be removed.
    const Case cases[] = {
        {"truncated", Nzb(SimpleFile("x.rar", 3)).left(300), "XmlException error. Please try a different NZB file."},
        {"not XML", "This is not an NZB file.\n", "XmlException error. Please try a different NZB file."},
        {"zero bytes", "", "XmlException error. Please try a different NZB file."},
        {"binary", QByteArray("\x00\x01\xff\xfe<\x00", 6), "XmlException error. Please try a different NZB file."},
        {"comment inside a file",
         Nzb(good + "<file subject=\"a.rar\"><!-- c --><groups/><segments/></file>"), "Unexpected case in NZBParse.Run"},
        {"unknown child", Nzb(good + "<file subject=\"a.rar\"><groups/><meta/></file>"), "Unexpected case in NZBParse.Run"},
        {"group without text", Nzb(good + "<file subject=\"a.rar\"><groups><group/></groups></file>"), "Couldn't parse NZB file."},
        {"segment without text",
         Nzb(good + "<file subject=\"a.rar\"><segments><segment bytes=\"1\" number=\"1\"/></segments></file>"),
         "Couldn't parse NZB file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case runs the worker again, so the flags are cleared before each run.
        ResetRequests();
        const QString path = write("broken.nzb", c.content);
        EXPECT_EQ(run({path}), NZBParse::Outcome::BailedOut);
        EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(Count("NZB"), 0);
        EXPECT_EQ(Count("NZBFiles"), 0);
        EXPECT_EQ(Count("PAR2"), 0);
        ASSERT_FALSE(reports.empty());
        // The bail-out report is always the last one the run sends.
        EXPECT_EQ(reports.back(), Report("bailout", 0));
        EXPECT_TRUE(Code::QueueEnable);
        // A disable after the enable would leave the queue locked, so none must be requested.
        EXPECT_FALSE(Code::QueueDisable);  // never served after the enable
        EXPECT_FALSE(Code::QueueLoad);
        EXPECT_FALSE(Code::ImportNZBClose);
    }
}

TEST_F(ImportRun, FailureInSecondNzbKeepsTheFirstAndReadsNoFurther)
{
    const QString first = write("first.nzb", Nzb(SimpleFile("one.rar", 2)));
    const QString third = write("third.nzb", Nzb(SimpleFile("three.rar")));
    // The middle path does not exist; the third file must not be read, which the single name
    // one.rar confirms.
    EXPECT_EQ(run({first, dir.path() + "/missing.nzb", third}), NZBParse::Outcome::BailedOut);
    EXPECT_EQ(messages, QStringList{"Couldn't open NZB file."});
    EXPECT_EQ(filenames(), QStringList{"one.rar"});
    EXPECT_EQ(Count("NZB"), 1);
    // The failing path's 0-based index in the list.
    EXPECT_EQ(Code::ImportNzbChangeListIndex, 1);

    // A folder where a file was expected cannot be opened either.
    QDir(dir.path()).mkdir("folder.nzb");
    EXPECT_EQ(run({dir.path() + "/folder.nzb"}), NZBParse::Outcome::BailedOut);
    EXPECT_EQ(messages, QStringList{"Couldn't open NZB file."});
    // A pipe would never end; it is refused rather than read.
    const QString pipe = dir.path() + "/pipe.nzb";
    // A named pipe with no writer; opening it for reading could block, so the run must refuse it.
    ASSERT_EQ(::mkfifo(pipe.toUtf8().constData(), 0600), 0);
    EXPECT_EQ(run({pipe}), NZBParse::Outcome::BailedOut);
    EXPECT_EQ(messages, QStringList{"Couldn't open NZB file."});
}

TEST_F(ImportRun, TwoNzbFilesContinueTheOrderAndKeepTheirOwnTotals)
{
    // A row from an earlier import with order 7, so new orders must continue from it.
    Exec("Insert into NZBFiles (NZBID, Filename, TheOrder) values (99, 'old.bin', 7)");
    const QString a = write("a.nzb", Nzb(SimpleFile("a2.rar", 2) + SimpleFile("a1.rar", 1)));
    const QString b = write("b.nzb", Nzb(SimpleFile("b1.rar", 3)));
    ASSERT_EQ(run({a, b}), NZBParse::Outcome::Completed);
    const auto rows = FileRows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].filename, "a1.rar");
    // 8, 9 and 10 follow the existing 7, and a1.rar precedes a2.rar though listed after it.
    EXPECT_EQ(rows[1].order, 8);
    EXPECT_EQ(rows[2].filename, "a2.rar");
    EXPECT_EQ(rows[2].order, 9);
    EXPECT_EQ(rows[3].filename, "b1.rar");
    EXPECT_EQ(rows[3].order, 10);
    db::Database db;
    ASSERT_TRUE(db.open(Code::fGlobalDB));
    const db::Rows nzb = db.query("Select Name, ExpectedBytes from NZB order by ID");
    ASSERT_EQ(nzb.size(), 2u);
    // Each NZB row holds only its own files' bytes, not a running sum across the run.
    EXPECT_EQ(nzb[0].number("ExpectedBytes"), 300);
    EXPECT_EQ(nzb[1].number("ExpectedBytes"), 300);
    EXPECT_EQ(reports.front(), Report("bar2progress", 1));
    // bar2progress counts NZB files: 1 for the first, 2 for the second.
    EXPECT_NE(std::find(reports.begin(), reports.end(), Report("bar2progress", 2)), reports.end());
}

// Two posted files of one NZB file that give the same name, or names equal
// but for letter case, must not share part files.
TEST_F(ImportRun, NamesAreUniqueWithinTheRunIgnoringCase)
{
    // Three clashing names in one NZB and a fourth clashing one in the next NZB; all but the first
    // need a suffix.
    const QString a = write("a.nzb", Nzb(SimpleFile("same.rar") + SimpleFile("same.rar") + SimpleFile("SAME.rar")));
    const QString b = write("b.nzb", Nzb(SimpleFile("Same.rar")));
    ASSERT_EQ(run({a, b}), NZBParse::Outcome::Completed);
    QStringList names = filenames();
    EXPECT_EQ(names.size(), 4);
    QStringList folded;
    for (const QString& n : names)
        folded << n.toCaseFolded();
    folded.removeDuplicates();
    EXPECT_EQ(folded.size(), 4) << names.join("|").toStdString();
    // Three of the four names carry the duplicate suffix.
    EXPECT_EQ(names.filter(".QV-DUPE").size(), 3) << names.join("|").toStdString();
    // The duplicate suffix keeps a PAR2 index from being taken for one.
    EXPECT_FALSE(IsPar2Index("x.par2.QV-DUPE0003"));
}

// Names already queued are taken whatever their letter case, non-ASCII
// letters included, and so is a queued name that already carries the
// number the counter would give next.
TEST_F(ImportRun, NamesTakenInTheQueueGetSuffixesIgnoringCase)
{
    // One queued name has a non-ASCII capital, and a queued name already carries suffix number
    // 0001.
    Exec(QString::fromUtf8("Insert into NZBFiles (Filename, TheOrder) values ('\xc3\x84rger.rar', 1), "
                           "('movie.avi', 2), ('movie.avi.QV-DUPE0001', 3)"));
    // With the counter at 0, the first suffix the run tries is 0001.
    Exec("Update Unknown Set Counter=0");
    const QString nzb = write("q.nzb", Nzb(SimpleFile("MOVIE.AVI") + SimpleFile("\xc3\xa4RGER.RAR") +
                                            SimpleFile("free.rar") + SimpleFile("FREE.rar")));
    ASSERT_EQ(run({nzb}), NZBParse::Outcome::Completed);
    // The three queued rows come first; the rest are this run's files.
    QStringList imported = filenames().mid(3);
    // Sorted so the check does not depend on row order.
    imported.sort();
    // Counter trace in document order: MOVIE.AVI skips 0001 (queued) and takes 0002, the non-ASCII
    // name takes 0003, free.rar is free, FREE.rar clashes with it and takes 0004.
    EXPECT_EQ(imported.join("|").toStdString(),
              "FREE.rar.QV-DUPE0004|MOVIE.AVI.QV-DUPE0002|free.rar|\xc3\xa4RGER.RAR.QV-DUPE0003");
}

// A queued file that takes a new name while the run names its files (a
// decoder finished it and found its name in the body, or the user renamed
// it) keeps that name to itself: a new file given it would count as
// already in the Downloads folder and never be fetched.
TEST_F(ImportRun, AQueuedFileRenamedDuringTheRunKeepsItsNewName)
{
    struct Case {
        const char* name;
        std::function<void(qint64 id)> rename;  // "obf.bin" becomes "clash.avi"
    };
    const std::vector<Case> cases{
        {"a decoder's file named by its body",
         [](qint64) { Queue::instance()->FileDone("obf.bin", "clash.avi", Code::fDownloads.get() + "/clash.avi"); }},
        {"a file renamed by the user",
         [](qint64 id) {
             AdjustFilename* dialog = AdjustFilename::instance();
             dialog->Init(QString::number(id));
             dialog->efNewFilename->setPlainText("clash.avi");
             dialog->pbChange_Action();
         }},
    };
    // A file already in the Downloads folder under the contested name.
    QFile finished(useDownloadsFolder() + "/clash.avi");
    ASSERT_TRUE(finished.open(QIODevice::WriteOnly));
    finished.close();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec("Delete from NZBFiles");
        // The queued file needs an NZB row to belong to.
        Exec("Insert into NZB (Name, ExpectedBytes) values ('old.nzb', 0)");
        Exec("Insert into NZBFiles (NZBID, Filename, TheOrder, MD5hash16) "
             "values ((Select max(ID) from NZB), 'obf.bin', 1, 'none')");
        const qint64 id = FileRows().front().id;
        // Opens the queue window so the rename acts on a shown file.
        Queue::instance();  // shows the queued file
        const QString nzb = write("n.nzb", Nzb(SimpleFile("aaa.rar") + SimpleFile("clash.avi")));
        // Between the first file's name and the second's.
        onReport = [&](const QString& key, qint64 value) {
            if (key == "bar1progress" && value == 1)
                c.rename(id);
        };
        EXPECT_EQ(run({nzb}), NZBParse::Outcome::Completed);
        onReport = {};

        const QStringList names = filenames();
        // The renamed queued file keeps clash.avi, and the new file with that name must get a
        // suffix instead.
        EXPECT_EQ(names.mid(0, 2), (QStringList{"clash.avi", "aaa.rar"})) << names.join("|").toStdString();
        EXPECT_EQ(names.size(), 3);
        EXPECT_TRUE(names.value(2).startsWith("clash.avi.QV-DUPE")) << names.join("|").toStdString();

        // Both windows are deleted so the next case opens them fresh.
        if (AdjustFilename::isOpen())
            delete AdjustFilename::existing();
        if (Queue::isOpen())
            delete Queue::existing();
    }
}

// A held file keeps its name and its part files, so its name is taken as a
// queued one is; and a name taken by another connection after the file was
// named, before its row is written, is not written: the file is named again
// as the run would name it now.
TEST_F(ImportRun, NamesOfHeldFilesAndNamesTakenBeforeTheWriteAreNotGiven)
{
    const struct {
        const char* name;
        const char* takeSql;
        bool beforeTheRun;
    } cases[] = {
        {"held before the run", "Insert into Hold (Filename) values ('MOVIE.avi')", true},
        {"queued before the write", "Insert into NZBFiles (Filename, TheOrder) values ('Movie.AVI', 9)", false},
        {"held before the write", "Insert into Hold (Filename) values ('movie.AVI')", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Exec("Delete from NZBFiles");
        Exec("Delete from Hold");
        // With the counter at 0, a taken name gets suffix 0001.
        Exec("Update Unknown Set Counter=0");
        if (c.beforeTheRun)
            Exec(c.takeSql);
        bool allNamed = false;
        onReport = [&](const QString& key, qint64 value) {
            if (key == "bar1progress" && value == 1)
                allNamed = true;
        };
        // The run asks whether to stop just before it writes the NZB file.
        bool taken = c.beforeTheRun;
        // Used only to reach the moment after all names are given and before the rows are written;
        // it always returns false, so the run completes.
        const auto stop = [&] {
            if (allNamed && !taken) {
                Exec(c.takeSql);
                taken = true;
            }
            return false;
        };
        const QString nzb = write("m.nzb", Nzb(SimpleFile("aaa.rar") + SimpleFile("movie.avi")));
        ASSERT_EQ(run({nzb}, stop), NZBParse::Outcome::Completed) << messages.join("|").toStdString();
        onReport = {};
        ASSERT_TRUE(taken);

        QStringList imported;
        // Rows the case inserts itself have no NZBID and are left out.
        for (const FileRow& r : FileRows())
            if (r.nzbId != 0)
                imported << r.filename;
        // In every case the second file gets 0001, whether the name was taken before the run or
        // just before the write.
        EXPECT_EQ(imported, (QStringList{"aaa.rar", "movie.avi.QV-DUPE0001"}));
    }
}

TEST_F(ImportRun, SubjectsWithoutNameGetNumberedNamesAndAReport)
{
    const QByteArray nameless = File("no name here", Group("g"), {{"1", "1", "a"}});
    const QString first = write("first.nzb", Nzb(SimpleFile("fine.rar")));
    // Only the second NZB has nameless subjects, so the report names only that file.
    const QString second = write("second.nzb", Nzb(nameless + nameless));
    ASSERT_EQ(run({first, second}), NZBParse::Outcome::Completed);
    const QStringList names = filenames();
    EXPECT_TRUE(names.contains("Unknown-0001")) << names.join("|").toStdString();
    EXPECT_TRUE(names.contains("Unknown-0002")) << names.join("|").toStdString();
    // The run's last report asks for the problem window.
    EXPECT_EQ(reports.back(), Report("openFileProblemWindow", 0));

    QFile report(appFolder() + "/FileNameProblems.txt");
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    // Entries are split on "\r\n\n": date, importing line, a blank, one line per nameless subject,
    // and an empty tail.
    const QStringList lines = QString::fromUtf8(report.readAll()).split("\r\n\n");
    ASSERT_EQ(lines.size(), 6) << lines.join("|").toStdString();
    EXPECT_TRUE(lines[0].startsWith("Date: "));
    EXPECT_EQ(lines[1], "Importing: second.nzb");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "Can't find filename in: no name here");
    EXPECT_EQ(lines[4], "Can't find filename in: no name here");
    EXPECT_EQ(lines[5], "");

    // The counter runs on past four digits; a later run makes a new report.
    Exec("Update Unknown Set Counter=9999");
    ASSERT_EQ(run({write("third.nzb", Nzb(nameless))}), NZBParse::Outcome::Completed);
    EXPECT_TRUE(filenames().contains("Unknown-10000"));
    // Reopened to read the file as the second run left it.
    report.close();
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(report.readAll()).contains("Importing: third.nzb"));
}

TEST_F(ImportRun, RunWithoutNamelessSubjectsLeavesAnOldReportAlone)
{
    const QString old = appFolder() + "/FileNameProblems.txt";
    {
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old report");
    }
    ASSERT_EQ(run({write("ok.nzb", Nzb(SimpleFile("ok.rar")))}), NZBParse::Outcome::Completed);
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A run with no nameless subject neither rewrites nor deletes an existing report.
    EXPECT_EQ(f.readAll(), "old report");
    for (const Report& r : reports)
        EXPECT_NE(r.first, "openFileProblemWindow");
}

// A failed write is a failed import: nothing of the NZB file stays.
TEST_F(ImportRun, FailedDatabaseWriteRollsTheNzbFileBack)
{
    // Refuses only the third file of the bad NZB, after its first two rows were written.
    Exec("CREATE TRIGGER refuse BEFORE INSERT ON NZBFiles WHEN NEW.Filename = 'c.rar' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const QString good = write("good.nzb", Nzb(SimpleFile("z.par2")));
    const QString bad = write("bad.nzb", Nzb(SimpleFile("a.par2") + SimpleFile("b.rar") + SimpleFile("c.rar")));
    EXPECT_EQ(run({good, bad}), NZBParse::Outcome::BailedOut);
    EXPECT_EQ(messages, QStringList{"Couldn't save NZB file in the database."});
    // The good NZB's file stays; a.par2 and b.rar from the bad one are gone.
    EXPECT_EQ(filenames(), QStringList{"z.par2"});
    EXPECT_EQ(Count("NZB"), 1);
    // The PAR2 row left is the good NZB's z.par2.
    EXPECT_EQ(Count("PAR2"), 1);
    EXPECT_TRUE(Code::QueueEnable);
    // No queue reload is requested after a failed write.
    EXPECT_FALSE(Code::QueueLoad);
    EXPECT_EQ(reports.back(), Report("bailout", 0));
}

TEST_F(ImportRun, UnreadableCounterOrDatabaseEndsTheRun)
{
    // Without the Unknown table the nameless subject cannot be given a numbered name.
    Exec("Drop table Unknown");
    EXPECT_EQ(run({write("n.nzb", Nzb(File("nameless", Group("g"), {{"1", "1", "a"}})))}),
              NZBParse::Outcome::BailedOut);
    EXPECT_EQ(messages, QStringList{"Couldn't save NZB file in the database."});
    EXPECT_EQ(Count("NZBFiles"), 0);

    ResetRequests();
    // A database path that does not exist, so the run fails before any work.
    Code::fGlobalDB = dir.path() + "/no-such.sqlite";
    EXPECT_EQ(run({write("o.nzb", Nzb(SimpleFile("o.rar")))}), NZBParse::Outcome::BailedOut);
    EXPECT_EQ(messages, QStringList{"Can't open Quorvane-64.sqlite database file."});
    // The run sends only the bail-out report, and import is never disabled.
    EXPECT_EQ(reports, std::vector<Report>{Report("bailout", 0)});
    EXPECT_TRUE(Code::QueueEnable);
    EXPECT_FALSE(Code::ImportNzbDisable);
}

TEST_F(ImportRun, StopRequestRollsBackTheNzbFileInWork)
{
    const QString a = write("a.nzb", Nzb(SimpleFile("a.rar")));
    const QString b = write("b.nzb", Nzb(SimpleFile("b1.rar") + SimpleFile("b2.rar") + SimpleFile("b3.rar")));
    int calls = 0;
    // Let the first NZB file through, stop in the middle of the second.
    EXPECT_EQ(run({a, b}, [&] { return Code::ImportNzbChangeListIndex == 1 && ++calls > 2; }),
              NZBParse::Outcome::Stopped);
    // The stopped NZB's rows are rolled back while the first NZB's stay.
    EXPECT_EQ(filenames(), QStringList{"a.rar"});
    EXPECT_EQ(Count("NZB"), 1);
    EXPECT_TRUE(Code::QueueEnable);
    EXPECT_TRUE(Code::QueueLoad);
    // A stop reloads and frees the queue but leaves the import window open, and sends no message.
    EXPECT_FALSE(Code::ImportNZBClose);
    EXPECT_TRUE(messages.isEmpty());
}

TEST(ImportNames, Par2IndexFiles)
{
    // .par and .par2 endings count in any letter case, and a bare "par2" counts too; volume files,
    // suffixed names and the empty name do not.
    const std::pair<const char*, bool> cases[] = {
        {"x.par", true},           {"x.PAR2", true},          {"x.Par2", true},
        {"x.vol00+01.par2", false}, {"my.volume.par2", false}, {"x.par2.QV-DUPE0003", false},
        {"par2", true},            {"x.rar", false},          {"", false},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(IsPar2Index(QString::fromUtf8(name)), expected) << name;
}

TEST(ImportNames, LeadingNumber)
{
    // Parses a leading number the way strtod does, leading space, sign and exponent included;
    // "inf" and "nan" give 0, while an overflowing exponent gives HUGE_VAL.
    const std::pair<const char*, double> cases[] = {
        {"123", 123}, {"12abc", 12}, {"1.5", 1.5}, {" 7", 7},   {"-3", -3}, {"+4", 4}, {"1e3", 1000},
        {".5", 0.5},  {"abc", 0},    {"", 0},      {"inf", 0}, {"nan", 0}, {"-", 0},  {"1e999", HUGE_VAL},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(LeadingNumber(text), expected) << text;
}

// A bail-out whose delete fails still gives the queue and the window back.
TEST_F(ImportRun, BailOutReleasesTheQueueEvenWhenItsDeleteFails)
{
    // Hooks in order: UpdateUI records reports, and the other two are empty.
    NZBParse parse({[this](const QString& key, qint64 value) { reports.emplace_back(key, value); }, {}, {}});
    // The worker holds no database connection here, so deleting this row fails.
    parse.ID = 42;  // a row it has no connection to delete
    parse.BailOut();
    EXPECT_TRUE(Code::QueueEnable);
    // Despite the failed delete, the bail-out report is still sent and the queue released.
    EXPECT_EQ(reports, std::vector<Report>{Report("bailout", 0)});
    EXPECT_EQ(parse.outcome(), NZBParse::Outcome::BailedOut);
}

TEST_F(ImportRun, ReportNeedsTheDataFolder)
{
    NZBParse parse({});
    // With no data folder, MakeErrorFile leaves ErrorFile empty.
    Code::AppDataFolder.clear();
    parse.MakeErrorFile(dir.path() + "/x.nzb");
    EXPECT_TRUE(parse.ErrorFile.isEmpty());
    // Writing with an empty ErrorFile must neither create the report nor fail.
    parse.WriteErrorFile("line");  // skipped without a report
    EXPECT_FALSE(QFile::exists(appFolder() + "/FileNameProblems.txt"));

    Code::AppDataFolder = appFolder();
    parse.MakeErrorFile(dir.path() + "/x.nzb");
    parse.WriteErrorFile("Can't find filename in: s");
    QFile f(appFolder() + "/FileNameProblems.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The header ends with an importing line and a blank entry, then the written line, each
    // followed by "\r\n\n".
    EXPECT_TRUE(f.readAll().endsWith("\r\n\n\r\n\nCan't find filename in: s\r\n\n"));
}
