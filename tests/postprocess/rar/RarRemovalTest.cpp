// Removal of an archive's volumes after "All OK": by policy, retried while
// a volume stays, only in the Downloads folder and only for names that
// stay inside it.

#include "RarFixture.h"

#include "core/DebugLog.h"

#include <QLabel>
#include <QTimer>

using RarRemoval = RarFixture;

namespace {

QByteArray volumeLines(const QString& folder, const QStringList& names)
{
    QByteArray out;
    for (const QString& n : names)
        out += "Extracting from " + (folder + "/" + n).toUtf8() + "\n\n";
    return out;
}

}  // namespace

class RarRemovalRun : public RarRemoval {
protected:
    // A run as the queue starts it, on show.part01.rar in the Downloads
    // folder, ended by "All OK" after unrar opened the volumes given.
    Rar* finishedRun(const QStringList& volumes, const QString& archive = QString())
    {
        Rar* w = startedRun(archive.isEmpty() ? inDownloads("show.part01.rar") : archive);
        w->DoDelete = true;
        say(w, volumeLines(QFileInfo(w->runInput()).absolutePath(), volumes) + "All OK\n");
        return w;
    }
    QString trashed(const QString& name) const { return testHome() + "/.local/share/Trash/files/" + name; }
};

TEST_F(RarRemovalRun, EveryVolumeGoesByThePolicyOnTheFirstTick)
{
    Code::DebugOn = true;
    Code::StartDebugMode();
    const struct {
        const char* policy;
        bool doDelete;
        bool removed, toTrash;
    } cases[] = {
        {"trash", true, true, true},
        {"Delete", true, true, false},
        {"off", true, false, false},
        {"later", true, false, false},
        {"delete", false, false, false},
    };
    const QStringList volumes{"show.part01.rar", "show.part02.rar"};
    for (const auto& c : cases) {
        Code::RarJobRunning = false;
        Code::DeleteWhenDone = "delete";
        desktop().clear();
        for (const QString& v : volumes)
            writeFile(inDownloads(v), "volume");
        Rar* w = finishedRun(volumes);
        ASSERT_TRUE(w->tDeleteFiles->isActive());
        EXPECT_EQ(w->tDeleteFiles->interval(), 5000);
        Code::DeleteWhenDone = c.policy;  // read at every removal
        w->DoDelete = c.doDelete;
        w->tDeleteFiles_Action();
        for (const QString& v : volumes) {
            EXPECT_EQ(QFile::exists(inDownloads(v)), !c.removed) << c.policy << " " << v.toStdString();
            EXPECT_EQ(QFile::exists(trashed(v)), c.toTrash) << c.policy;
            QFile::remove(trashed(v));
        }
        EXPECT_EQ(w->tDeleteFiles->isActive(), !c.removed) << c.policy;
        w->close();
    }
    const QByteArray log = fileBytes(Code::DebugFile);
    EXPECT_EQ(log.count("Rar.tDeleteFiles: Executing..."), 5);
    EXPECT_EQ(log.count("Rar.tDeleteFiles: All Rar files deleted."), 2);
}

TEST_F(RarRemovalRun, AVolumeThatResistsIsTriedAgainUntilItIsGone)
{
    Code::DeleteWhenDone = "trash";
    writeFile(inDownloads("show.part01.rar"), "1");
    writeFile(inDownloads("show.part02.rar"), "2");
    // The trash already holds a full folder of the second volume's name.
    QDir().mkpath(trashed("show.part02.rar") + "/inside");
    Rar* w = finishedRun({"show.part01.rar", "show.part02.rar"});
    for (int tick = 0; tick < 3; ++tick) {
        w->tDeleteFiles_Action();
        EXPECT_TRUE(w->tDeleteFiles->isActive());
    }
    EXPECT_FALSE(QFile::exists(inDownloads("show.part01.rar")));
    EXPECT_TRUE(QFile::exists(inDownloads("show.part02.rar")));

    // The policy goes off meanwhile: nothing more is removed, the timer goes on.
    QDir(trashed("show.part02.rar")).removeRecursively();
    Code::DeleteWhenDone = "off";
    w->tDeleteFiles_Action();
    EXPECT_TRUE(QFile::exists(inDownloads("show.part02.rar")));
    EXPECT_TRUE(w->tDeleteFiles->isActive());

    // The user removes it: the next tick stops.
    QFile::remove(inDownloads("show.part02.rar"));
    w->tDeleteFiles_Action();
    EXPECT_FALSE(w->tDeleteFiles->isActive());
}

TEST_F(RarRemovalRun, NoVolumeNamedStopsAtOnce)
{
    Code::DeleteWhenDone = "delete";
    Rar* w = finishedRun({});
    ASSERT_TRUE(w->tDeleteFiles->isActive());
    w->tDeleteFiles_Action();
    EXPECT_FALSE(w->tDeleteFiles->isActive());
}

TEST_F(RarRemovalRun, OnlyFilesOfTheDownloadsFolderNamedByUnrarAreTouched)
{
    Code::DeleteWhenDone = "delete";
    const QString elsewhere = testHome() + "/elsewhere";
    QDir().mkpath(elsewhere);
    for (const char* name : {"show.part01.rar", "a", "keep.txt"}) {
        writeFile(inDownloads(name), "x");
        writeFile(elsewhere + "/" + name, "x");
    }
    writeFile(appFolder() + "/outside.rar", "x");

    // Names that are no plain file names of the folder are refused.
    Rar* w = startedRun();
    w->DoDelete = true;
    say(w, volumeLines(downloads, {"show.part01.rar"}) + "Extracting from /x/..\n" + "Extracting from /x/\n"
               + QByteArray("Extracting from /x/a\0b.rar\n", 27) + "All OK\n");
    EXPECT_EQ(w->Done.size(), 4);
    w->tDeleteFiles_Action();
    EXPECT_FALSE(w->tDeleteFiles->isActive());
    EXPECT_FALSE(QFile::exists(inDownloads("show.part01.rar")));
    for (const char* name : {"a", "keep.txt"})
        EXPECT_TRUE(QFile::exists(inDownloads(name))) << name;
    for (const char* name : {"show.part01.rar", "a", "keep.txt"})
        EXPECT_TRUE(QFile::exists(elsewhere + "/" + name)) << name;
    EXPECT_TRUE(QFile::exists(appFolder() + "/outside.rar"));

    // The same window, given an archive of another folder, removes nothing
    // although it may still remove: its volumes are not in the Downloads folder.
    writeFile(inDownloads("show.part01.rar"), "x");
    w->pbSelectFile_DropObject({elsewhere + "/show.part01.rar"});
    w->tDeleteOutput_Action();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->sh->hasEnded(); }, 10000));
    say(w, volumeLines(elsewhere, {"show.part01.rar"}) + "All OK\n");
    EXPECT_TRUE(w->DoDelete);
    EXPECT_EQ(w->stStatus->text(), "Extraction complete.");
    EXPECT_FALSE(w->tDeleteFiles->isActive());
    EXPECT_TRUE(QFile::exists(inDownloads("show.part01.rar")));
    EXPECT_TRUE(QFile::exists(elsewhere + "/show.part01.rar"));
}

TEST_F(RarRemovalRun, ANewRunInTheWindowEndsTheRemovalOfTheLastOne)
{
    Code::DeleteWhenDone = "trash";
    writeFile(inDownloads("old.rar"), "1");
    QDir().mkpath(trashed("old.rar") + "/inside");  // resists
    Rar* w = finishedRun({"old.rar"}, inDownloads("old.rar"));
    w->tDeleteFiles_Action();
    ASSERT_TRUE(w->tDeleteFiles->isActive());

    // The next archive's volumes must not go while unrar still reads them.
    writeFile(inDownloads("new.rar"), "2");
    w->pbSelectFile_DropObject({inDownloads("new.rar")});
    EXPECT_FALSE(w->tDeleteFiles->isActive());
    EXPECT_TRUE(w->Done.isEmpty());
    w->tDeleteOutput_Action();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->sh->hasEnded(); }, 10000));
    say(w, volumeLines(downloads, {"new.rar"}));
    EXPECT_TRUE(QFile::exists(inDownloads("new.rar")));
    EXPECT_TRUE(QFile::exists(inDownloads("old.rar")));
}
