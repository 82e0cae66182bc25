// One posted set from part files to a verified repair set: two archive
// volumes posted under meaningless names and their PAR2 index are decoded
// by the decoder window; the index, made by the real par2, gives the
// volumes their names back, and the complete set starts a PAR window that
// runs par2 on it.

#include "DecodeFixtures.h"

#include "postprocess/par/Par.h"

#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

TEST_F(DecodeTest, AnObfuscatedSetIsNamedByItsIndexAndVerifiedByPar2)
{
    const QString par2 = QStandardPaths::findExecutable("par2");
    if (par2.isEmpty())
        GTEST_SKIP() << "par2 is not installed";

    // The set as its poster made it.
    QTemporaryDir poster;
    const QByteArray vol1 = fx::randomBytes(30000, 61);
    const QByteArray vol2 = fx::randomBytes(12000, 62);
    for (const auto& [name, data] : {std::pair{"movie.part01.rar", vol1}, std::pair{"movie.part02.rar", vol2}}) {
        QFile f(poster.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QProcess create;
    create.setWorkingDirectory(poster.path());
    create.start(par2, {"create", "-q", "-q", "-s4096", "-r10", "-n1", "movie.par2", "movie.part01.rar",
                        "movie.part02.rar"});
    ASSERT_TRUE(create.waitForFinished(30000));
    ASSERT_EQ(create.exitCode(), 0);
    const QByteArray index = fx::readFile(poster.filePath("movie.par2"));

    // Posted as yEnc articles without names; the index under its own name.
    const qint64 nzb = addNzb("movie.nzb");
    addFile(nzb, "a1b2.bin", segments(3, "a"));
    addFile(nzb, "c3d4.bin", segments(2, "c"));
    addFile(nzb, "movie.par2", segments(1, "i"));
    conn.exec("Insert into PAR2 (NZBID, Filename) values (?, 'movie.par2')", {nzb});
    writeParts("a1b2.bin", fx::yencArticles(vol1, 3, ""));
    writeParts("c3d4.bin", fx::yencArticles(vol2, 2, ""));
    writeParts("movie.par2", fx::yencArticles(index, 1, "movie.par2"));

    queue();  // finds all three complete
    Decoder* d = startedDecoder();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(cycle(d));

    EXPECT_EQ(fx::readFile(downloads("movie.part01.rar")), vol1);
    EXPECT_EQ(fx::readFile(downloads("movie.part02.rar")), vol2);
    EXPECT_EQ(rowNames(), (QStringList{"movie.part01.rar", "movie.part02.rar", "movie.par2"}));
    EXPECT_EQ(conn.first("Select Done from PAR2").text("Done"), "y");

    // par2 itself finds the set whole.
    Par* par = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<Par*>(w))
            par = p;
    ASSERT_NE(par, nullptr);
    EXPECT_EQ(par->fInput, downloads("movie.par2"));
    EXPECT_EQ(par->fRAR, downloads("movie.part01.rar"));
    Code::fParApp = par2;
    Code::ParJobRunning = false;  // the run the fixture pretended is over
    ASSERT_TRUE(QTest::qWaitFor([] { return Code::ParJobRunning; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([] { return !Code::ParJobRunning; }, 60000)) << par->stStatus->text().toStdString();
    EXPECT_EQ(par->stStatus->text(), "All files are correct, repair is not required.");
}
