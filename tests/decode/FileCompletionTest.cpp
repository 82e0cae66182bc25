// The queue's completion of a finished file: its row, its table row, the
// job tables, PAR2 indexes and the renaming of obfuscated files.

#include "DecodeFixtures.h"

#include <QLabel>

namespace {

class FileDoneTest : public DecodeTest {
protected:
    // A finished file in the Downloads folder.
    QString finish(const QString& name, const QByteArray& content = "finished")
    {
        touch(downloads(name), content);
        return downloads(name);
    }
    qint64 addSet(qint64 nzb, const QString& indexName)
    {
        conn.exec("Insert into PAR2 (NZBID, Filename) values (?, ?)", {nzb, indexName});
        return conn.lastInsertId();
    }
    int par2FilesRows(qint64 setID)
    {
        return int(conn.first("Select count(*) as n from PAR2Files where PAR2ID=?", {setID}).integer("n"));
    }
};

}  // namespace

TEST_F(FileDoneTest, TheFilesRowIsFoundMarkedAndSelected)
{
    const qint64 nzb = addNzb("n.nzb");
    for (int i = 0; i < 7; ++i)
        addFile(nzb, QStringLiteral("f%1.bin").arg(i), segments(2, QStringLiteral("f%1-").arg(i), 50));
    Queue* q = queue();
    list()->setListIndex(-1);
    q->FileDone("f5.bin", "", finish("f5.bin"));
    EXPECT_EQ(list()->listIndex(), 5);
    EXPECT_EQ(list()->cell(5, 1), "Yes");
    EXPECT_EQ(list()->cell(5, QueueList::kBytesDone), list()->cell(5, QueueList::kTotalBytes));
    EXPECT_EQ(list()->cell(0, 1), "");
    EXPECT_FALSE(debugLog().contains("Ready to marke line"));

    list()->setListIndex(2);
    q->FileDone("F2.BIN", "", finish("f2.bin"));
    EXPECT_EQ(list()->cell(2, 1), "Yes");
    EXPECT_TRUE(debugLog().contains("Queue.FileDone: Ready to marke line as 'Yes': 2"));
    EXPECT_EQ(q->stStatus->text(), "Files ready to decode=0");
}

// The name found in the body replaces the queue name in the row, the table
// and the job tables; without one everything keeps the queue name.
TEST_F(FileDoneTest, TheBodyNameIsCarriedIntoTheQueueAndTheJobTables)
{
    const qint64 nzb = addNzb("n.nzb");
    addFile(nzb, "obf.bin", segments(1, "o"));
    addFile(nzb, "kept.bin", segments(1, "k"));
    for (const char* table : {"ParJobFiles", "RarJobFiles", "MoveJobFiles"})
        conn.exec(QStringLiteral("Insert into %1 (Name) values ('obf.bin')").arg(table));
    Queue* q = queue();
    const QByteArray content = fx::randomBytes(20000, 21);
    const QString real = finish("real.bin", content);
    q->FileDone("obf.bin", "real.bin", real);
    EXPECT_EQ(rowNames(), (QStringList{"real.bin", "kept.bin"}));
    const db::Row row = fileRow("real.bin");
    ASSERT_GT(row.columnCount(), 0);
    EXPECT_EQ(row.text("MD5hash16"), fx::valueOf(content));
    EXPECT_EQ(row.text("Path"), QFileInfo(real).absoluteFilePath());
    for (const char* table : {"ParJobFiles", "RarJobFiles", "MoveJobFiles"})
        EXPECT_EQ(conn.first(QStringLiteral("Select Name from %1").arg(table)).text("Name"), "real.bin") << table;

    q->FileDone("kept.bin", "", finish("kept.bin"));
    EXPECT_EQ(rowNames(), (QStringList{"real.bin", "kept.bin"}));
    EXPECT_EQ(fileRow("kept.bin").text("MD5hash16"), fx::valueOf("finished"));
    EXPECT_FALSE(q->db.inTransaction());
}

// A name found in the body that another file took after the decoder
// checked it (an import committed a row of that name, or the file was held)
// is not given: the row keeps its queue name and the finished file goes
// back to it, so the other file still comes down under its own name.
TEST_F(FileDoneTest, ABodyNameTakenMeanwhileIsNotGiven)
{
    const struct {
        const char* name;
        const char* table;
        const char* takenAs;
    } cases[] = {
        {"queued by an import", "NZBFiles", "Real.BIN"},
        {"held", "Hold", "real.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        conn.exec("Delete from NZBFiles");
        conn.exec("Delete from Hold");
        QDir(Code::fDownloads.get()).removeRecursively();
        QDir().mkpath(Code::fDownloads.get());
        const qint64 nzb = addNzb("n.nzb");
        addFile(nzb, "obf.bin", segments(1, "o"));
        Queue* q = queue();
        q->Load();
        // The decoder has checked the name and placed the file under it;
        // then another file takes the name before the queue hears of it.
        const QByteArray content = fx::randomBytes(20000, 23);
        const QString placed = finish("real.bin", content);
        conn.exec(QStringLiteral("Insert into %1 (NZBID, Filename, TotalParts, Ext, Parts, Groups, Subject, TotalBytes) "
                                 "values (?, ?, 1, '', ?, 'alt.binaries.test', 's', 100)")
                      .arg(c.table),
                  {nzb, c.takenAs, partList(segments(1, "other"))});

        q->FileDone("obf.bin", "real.bin", placed);

        QStringList queued;
        for (const db::Row& r : conn.query("Select Filename from NZBFiles"))
            queued << r.text("Filename");
        EXPECT_TRUE(queued.contains("obf.bin")) << queued.join(",").toStdString();
        EXPECT_EQ(queued.filter("real.bin", Qt::CaseInsensitive).size(), QString(c.table) == "NZBFiles" ? 1 : 0);
        EXPECT_TRUE(rowNames().contains("obf.bin"));
        // The Downloads folder holds the file under its row's name, byte
        // for byte, and nothing under the other file's name.
        EXPECT_EQ(QDir(Code::fDownloads.get()).entryList(QDir::Files), QStringList{"obf.bin"});
        EXPECT_EQ(fx::readFile(downloads("obf.bin")), content);
        EXPECT_EQ(fileRow("obf.bin").text("Path"), QFileInfo(downloads("obf.bin")).absoluteFilePath());
        EXPECT_EQ(fileRow("obf.bin").text("MD5hash16"), fx::valueOf(content));
        EXPECT_FALSE(q->db.inTransaction());
    }
}

TEST_F(FileDoneTest, AncillaryNamesAreNotedOnce)
{
    const qint64 nzb = addNzb("n.nzb");
    addFile(nzb, "a1", segments(1, "a1"));
    addFile(nzb, "a2", segments(1, "a2"));
    addFile(nzb, "x.nfo", segments(1, "x"));
    Queue* q = queue();
    q->FileDone("a1", "info.nfo", finish("info.nfo"));
    q->FileDone("a2", "INFO.NFO", finish("INFO.NFO"));
    q->FileDone("x.nfo", "", finish("x.nfo"));  // no body name: not noted
    EXPECT_EQ(Code::GlobalAncillary, QStringList{"info.nfo"});
}

// With the queue emptied while the file was decoded, only its digest and
// path are recorded: no index is read, no post-processing runs.
TEST_F(FileDoneTest, AnEmptiedQueueRecordsOnlyTheDigest)
{
    const qint64 nzb = addNzb("n.nzb");
    addFile(nzb, "set.par2", segments(1, "p"));
    const qint64 set = addSet(nzb, "set.par2");
    Queue* q = queue();
    list()->deleteAllRows();
    const QByteArray index = fx::fileDesc("a.bin", "AAAA");
    q->FileDone("set.par2", "", finish("set.par2", index));
    EXPECT_EQ(fileRow("set.par2").text("MD5hash16"), fx::valueOf(index));
    EXPECT_EQ(par2FilesRows(set), 0);
    EXPECT_FALSE(debugLog().contains("Queue.StartPar"));
    EXPECT_TRUE(desktop().folders.isEmpty());
}

TEST_F(FileDoneTest, OnlyIndexNamesAreReadAsPar2Indexes)
{
    const std::vector<std::pair<QString, bool>> cases{
        {"set.par2", true}, {"other.PAR", true}, {"set.vol03+04.par2", false}, {"set.p01", false}};
    const qint64 nzb = addNzb("n.nzb");
    std::vector<qint64> sets;
    for (const auto& [name, read] : cases) {
        addFile(nzb, name, segments(1, name));
        sets.push_back(addSet(nzb, name));
    }
    addFile(nzb, "missing.bin", segments(1, "m"));  // keeps the whole-queue step quiet
    Queue* q = queue();
    for (size_t i = 0; i < cases.size(); ++i) {
        q->FileDone(cases[i].first, "", finish(cases[i].first, fx::fileDesc("a.bin", "AAAA")));
        EXPECT_EQ(par2FilesRows(sets[i]) > 0, cases[i].second) << cases[i].first.toStdString();
    }
}

// Files posted under meaningless names take the names their PAR2 set
// records, on disk, in the queue, in the table and in the job tables, as
// soon as the set's index has been read.
TEST_F(FileDoneTest, ObfuscatedFilesTakeTheNamesTheirSetRecords)
{
    const qint64 nzb = addNzb("n.nzb");
    const QByteArray a = fx::randomBytes(20000, 31);
    const QByteArray b = fx::randomBytes(900, 32);
    const QByteArray c = fx::randomBytes(700, 33);
    for (const char* name : {"x7f3a.bin", "q91kd.bin", "same.BIN", "movie.par2", "zz.bin"})
        addFile(nzb, name, segments(1, name));
    const qint64 set = addSet(nzb, "movie.par2");
    conn.exec("Insert into ParJobFiles (Name) values ('x7f3a.bin')");
    Queue* q = queue();

    q->FileDone("x7f3a.bin", "", finish("x7f3a.bin", a));
    q->FileDone("q91kd.bin", "", finish("q91kd.bin", b));
    q->FileDone("same.BIN", "", finish("same.BIN", c));
    EXPECT_FALSE(QFile::exists(downloads("movie part'1.rar")));  // no index read yet

    const QByteArray index =
        fx::fileDesc("movie part'1.rar", a) + fx::fileDesc("movie.part2.rar", b) + fx::fileDesc("same.bin", c);
    q->FileDone("movie.par2", "", finish("movie.par2", index));
    EXPECT_EQ(par2FilesRows(set), 3);
    EXPECT_EQ(fx::readFile(downloads("movie part'1.rar")), a);
    EXPECT_EQ(fx::readFile(downloads("movie.part2.rar")), b);
    EXPECT_FALSE(QFile::exists(downloads("x7f3a.bin")));
    EXPECT_EQ(rowNames(), (QStringList{"movie part'1.rar", "movie.part2.rar", "same.BIN", "movie.par2", "zz.bin"}));
    EXPECT_EQ(fileRow("movie.part2.rar").text("Path"), QFileInfo(downloads("movie.part2.rar")).absoluteFilePath());
    EXPECT_EQ(conn.first("Select Name from ParJobFiles").text("Name"), "movie part'1.rar");
    // A name equal apart from letter case is left alone.
    EXPECT_TRUE(QFile::exists(downloads("same.BIN")));
    const QString log = debugLog();
    EXPECT_TRUE(log.contains("Queue.DeObfuscate: Renaming obfuscated filename from: 'x7f3a.bin' to 'movie part'1.rar'"));
    EXPECT_FALSE(log.contains("'same.BIN'"));

    // Completed after the index: renamed at its own completion, and the
    // completion goes on under the new name.
    const QByteArray z = fx::randomBytes(500, 34);
    conn.exec("Insert into PAR2Files (PAR2ID, Filename, MD5hash16) values (?, 'zeta.rar', ?)", {set, fx::valueOf(z)});
    q->FileDone("zz.bin", "", finish("zz.bin", z));
    EXPECT_EQ(fx::readFile(downloads("zeta.rar")), z);
    EXPECT_EQ(rowNames().last(), "zeta.rar");
    EXPECT_EQ(list()->listIndex(), 4);
}

// Renames that must not happen, or cannot.
TEST_F(FileDoneTest, ObfuscationRenamesNeverReplaceOrEscape)
{
    const qint64 nzb = addNzb("n.nzb");
    const QByteArray taken = fx::randomBytes(300, 41);
    const QByteArray gone = fx::randomBytes(301, 42);
    const QByteArray evil = fx::randomBytes(302, 43);
    for (const char* name : {"t1.bin", "g1.bin", "e1.bin", "last.bin", "missing.bin"})
        addFile(nzb, name, segments(1, name));
    const qint64 set = addSet(nzb, "s.par2");
    auto record = [&](const QString& name, const QByteArray& content) {
        conn.exec("Insert into PAR2Files (PAR2ID, Filename, MD5hash16) values (?, ?, ?)",
                  {set, name, fx::valueOf(content)});
    };
    record("already.bin", taken);
    record("../outside.bin", evil);
    touch(downloads("already.bin"), "another file");
    Queue* q = queue();
    q->FileDone("t1.bin", "", finish("t1.bin", taken));
    q->FileDone("e1.bin", "", finish("e1.bin", evil));

    // The name is taken: nothing changes.
    EXPECT_EQ(fx::readFile(downloads("already.bin")), "another file");
    EXPECT_EQ(fx::readFile(downloads("t1.bin")), taken);
    EXPECT_TRUE(rowNames().contains("t1.bin"));
    EXPECT_TRUE(debugLog().contains("Not renamed, the name is taken: already.bin"));
    // A path from the PAR2 file is no name.
    EXPECT_EQ(fx::readFile(downloads("e1.bin")), evil);
    EXPECT_TRUE(rowNames().contains("e1.bin"));
    EXPECT_FALSE(QFile::exists(QFileInfo(Code::fDownloads.get()).absolutePath() + "/outside.bin"));
    EXPECT_TRUE(debugLog().contains("Not a file name, not renamed to: ../outside.bin"));

    // A finished file moved away before its name is known: the queue and
    // the table take the name, the log says the rename failed.
    q->FileDone("g1.bin", "", finish("g1.bin", gone));
    record("vanished.bin", gone);
    QFile::remove(downloads("g1.bin"));
    q->FileDone("last.bin", "", finish("last.bin"));
    EXPECT_TRUE(rowNames().contains("vanished.bin"));
    EXPECT_GT(fileRow("vanished.bin").columnCount(), 0);
    EXPECT_TRUE(debugLog().contains("Something went wrong when trying to rename: "
                                    + QFileInfo(downloads("g1.bin")).absoluteFilePath()));
}

// A cut inside the record of a completion (a statement that fails stands
// for it): the checksum, the path and the body's name are one step, so
// nothing of it is kept, the placing note stays, and the next load
// finishes the completion whole.
TEST_F(FileDoneTest, ACompletionIsRecordedWholeOrNotAtAll)
{
    const qint64 nzb = addNzb("n.nzb");
    addFile(nzb, "obf.bin", segments(2, "o"));
    const QByteArray content = fx::randomBytes(20000, 51);
    const QString placed = finish("real.bin", content);
    // The decoder's note: the path the file ends with, the row not done.
    conn.exec("Update NZBFiles Set MD5hash16='none', Path=? where Filename='obf.bin'",
              {QFileInfo(placed).absoluteFilePath()});
    Queue* q = queue();
    conn.exec("Create Trigger cut Before Update of Filename on NZBFiles Begin Select Raise(Abort, 'cut'); End");

    q->FileDone("obf.bin", "real.bin", placed);
    const db::Row row = fileRow("obf.bin");
    ASSERT_GT(row.columnCount(), 0);
    EXPECT_EQ(row.text("MD5hash16"), "none");
    EXPECT_EQ(row.text("Path"), QFileInfo(placed).absoluteFilePath());
    EXPECT_EQ(fx::readFile(placed), content);
    EXPECT_FALSE(q->db.inTransaction());

    conn.exec("Drop Trigger cut");
    Code::QueueLoad = true;
    q->tGui_Action();
    EXPECT_EQ(rowNames(), QStringList{"real.bin"});
    EXPECT_EQ(fileRow("real.bin").text("MD5hash16"), fx::valueOf(content));
    EXPECT_EQ(fileRow("real.bin").text("Path"), QFileInfo(placed).absoluteFilePath());
    EXPECT_EQ(list()->cell(0, 1), "Yes");
}

// The files and rows as a cut leaves them between a rename on disk and
// its row: the next start finds each file done where its row says, fetches
// nothing, and the next pass over the NZB finishes the renames.
TEST_F(FileDoneTest, ADoneRowWhoseRecordedFileStandsIsDone)
{
    const qint64 nzb = addNzb("n.nzb");
    const QByteArray a = fx::randomBytes(3000, 61);
    const QByteArray b = fx::randomBytes(3001, 62);
    const QByteArray c = fx::randomBytes(3002, 63);
    const struct {
        const char* row;       // the row's name
        const char* path;      // its recorded path
        const char* onDisk;    // where the file stands
        QByteArray content;
        const char* recorded;  // the name its PAR2 set records, "" for none
    } cases[] = {
        // A completion's body name on disk, its record cut (two writes
        // before; one now).
        {"obf.bin", "real.bin", "real.bin", a, ""},
        // De-obfuscation cut after the row's path, before the file's rename.
        {"x7f3a.bin", "movie.part1.rar", "x7f3a.bin", b, "movie.part1.rar"},
        // ... and after the file's rename, before the row's name.
        {"q91kd.bin", "movie.part2.rar", "movie.part2.rar", c, "movie.part2.rar"},
    };
    conn.exec("Insert into PAR2 (NZBID, Filename) values (?, 'movie.par2')", {nzb});
    const qint64 set = conn.lastInsertId();
    for (const auto& k : cases) {
        const qint64 id = addFile(nzb, k.row, segments(2, k.row));
        touch(downloads(k.onDisk), k.content);
        conn.exec("Update NZBFiles Set MD5hash16=?, Path=? where ID=?",
                  {fx::valueOf(k.content), QFileInfo(downloads(k.path)).absoluteFilePath(), id});
        if (*k.recorded)
            conn.exec("Insert into PAR2Files (PAR2ID, Filename, MD5hash16) values (?, ?, ?)",
                      {set, k.recorded, fx::valueOf(k.content)});
    }
    addFile(nzb, "last.bin", segments(1, "l"));

    Queue* q = queue();
    q->tGui_Action();
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(cases[r].row);
        EXPECT_EQ(list()->cell(r, 1), "Yes");
        EXPECT_EQ(list()->cell(r, 3), "2");
    }
    EXPECT_FALSE(debugLog().contains("Completion cut short"));
    q->StartFeeder();
    q->tFeed_Action();
    for (const auto& part : Code::aStack)
        EXPECT_EQ(part->Filename, "last.bin");
    Code::aStack.clear();
    Code::aActiveParts.clear();

    // The next completion of the NZB finishes the cut renames.
    q->FileDone("last.bin", "", finish("last.bin"));
    EXPECT_EQ(rowNames(), (QStringList{"obf.bin", "movie.part1.rar", "movie.part2.rar", "last.bin"}));
    EXPECT_EQ(fx::readFile(downloads("movie.part1.rar")), b);
    EXPECT_EQ(fx::readFile(downloads("movie.part2.rar")), c);
    EXPECT_FALSE(QFile::exists(downloads("x7f3a.bin")));
    for (const char* name : {"movie.part1.rar", "movie.part2.rar"})
        EXPECT_EQ(fileRow(name).text("Path"), QFileInfo(downloads(name)).absoluteFilePath());
    EXPECT_EQ(fx::readFile(downloads("real.bin")), a);
}

// A done row's recorded path now holds another file (its own was moved
// or deleted, and something else took the name): the row's record says it
// is done, so nothing of it is fetched, and the other file is left as it is.
TEST_F(FileDoneTest, ADoneRowStaysDoneWhateverStandsAtItsRecordedPath)
{
    const qint64 nzb = addNzb("n.nzb");
    const qint64 id = addFile(nzb, "mine.bin", segments(2, "m"));
    const QString recorded = fx::valueOf(fx::randomBytes(3000, 71));
    const QString path = QFileInfo(downloads("was.bin")).absoluteFilePath();
    conn.exec("Update NZBFiles Set MD5hash16=?, Path=? where ID=?", {recorded, path, id});
    touch(downloads("was.bin"), fx::randomBytes(3000, 72));
    // Its part files, left by a cut: not decoded again, and kept.
    touchPart("mine.bin", 1);
    touchPart("mine.bin", 2);

    Queue* q = queue();
    q->tGui_Action();
    EXPECT_EQ(list()->cell(0, 1), "Yes");
    EXPECT_EQ(list()->cell(0, 3), "2");
    EXPECT_TRUE(q->DecodeStack.empty());
    EXPECT_EQ(partsLeft("mine.bin", 2), 2);
    q->StartFeeder();
    q->tFeed_Action();
    EXPECT_TRUE(Code::aStack.empty());
    EXPECT_TRUE(Code::AllFilesDone);
    EXPECT_EQ(fx::readFile(downloads("was.bin")), fx::randomBytes(3000, 72));
    EXPECT_EQ(fileRow("mine.bin").text("MD5hash16"), recorded);
    EXPECT_EQ(fileRow("mine.bin").text("Path"), path);
}

// Only an MD5-16K value records a row done: a value a completion wrote
// without its hash (its file gone before it was read), an empty one or any
// other text proves nothing, and the file is fetched.
TEST_F(FileDoneTest, OnlyAnMD5ValueRecordsARowDone)
{
    const qint64 nzb = addNzb("n.nzb");
    const QString real = fx::valueOf("content");
    const struct {
        QString value;
        bool done;
    } cases[] = {
        {real, true},
        {"-0", false},
        {"", false},
        {"abc", false},
        {real.toLower(), false},
        {real.left(32) + "-", false},
        {real.left(31) + "-7", false},
        {real.left(32) + "-7x", false},
        {"G" + real.mid(1), false},
    };
    Queue* q = queue();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        conn.exec("Delete from NZBFiles");
        const qint64 id = addFile(nzb, "f.bin", segments(2, "f"));
        conn.exec("Update NZBFiles Set MD5hash16=? where ID=?", {c.value, id});
        q->Load();
        EXPECT_EQ(list()->cell(0, 1), QString(c.done ? "Yes" : ""));
        q->StartFeeder();
        q->tFeed_Action();
        EXPECT_EQ(Code::aStack.size(), c.done ? 0u : 2u);
        Code::aStack.clear();
        Code::aActiveParts.clear();
    }
}

// The de-obfuscation looks for a file under its row's name beside the
// recorded path (a cut between the row's path and the rename leaves it
// there); another file of that name is not the row's and keeps its name.
TEST_F(FileDoneTest, ObfuscationRenamesOnlyTheRowsOwnFileBesideItsPath)
{
    const qint64 nzb = addNzb("n.nzb");
    const QByteArray recorded = fx::randomBytes(3000, 81);
    const qint64 id = addFile(nzb, "x9.bin", segments(2, "x"));
    conn.exec("Update NZBFiles Set MD5hash16=?, Path=? where ID=?",
              {fx::valueOf(recorded), QFileInfo(downloads("movie.mkv")).absoluteFilePath(), id});
    touch(downloads("x9.bin"), "someone else's");
    conn.exec("Insert into PAR2 (NZBID, Filename) values (?, 'movie.par2')", {nzb});
    conn.exec("Insert into PAR2Files (PAR2ID, Filename, MD5hash16) values (?, 'movie.mkv', ?)",
              {conn.lastInsertId(), fx::valueOf(recorded)});
    addFile(nzb, "last.bin", segments(1, "l"));

    queue()->FileDone("last.bin", "", finish("last.bin"));
    EXPECT_EQ(fx::readFile(downloads("x9.bin")), "someone else's");
    EXPECT_FALSE(QFile::exists(downloads("movie.mkv")));
}
