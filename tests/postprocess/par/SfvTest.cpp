// The SFV checker: reading a list, comparing files beside it, and drops.

#include "postprocess/par/SFV.h"

#include "core/Code.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The standard check value of CRC-32: the CRC of "123456789".
const QByteArray kCheck = "123456789";

// Truncates so that a rewrite replaces the old contents completely.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// Reads the first four columns of every row: name, listed CRC, computed CRC and match.
QList<QStringList> rows(const QTreeWidget* list)
{
    QList<QStringList> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList r;
        for (int c = 0; c < 4; ++c)
            r << list->topLevelItem(i)->text(c);
        out << r;
    }
    return out;
}

// Each test gets a fresh app, a "set" folder under the test home, and the single SFV window.
// TearDown closes that window.
class SfvChecker : public ::testing::Test {
protected:
    void SetUp() override
    {
        startApp();
        folder = testHome() + "/set";
        QDir().mkpath(folder);
        w = SFV::instance();
    }
    void TearDown() override { w->close(); }

    // Picks a list as the Select button does.
    void pick(const QString& path)
    {
        // Stubs the file dialog so the Select button's action takes this path.
        w->ChooseFile = [path] { return path; };
        w->pbSelectFile_Action();
    }
    QString folder;
    SFV* w = nullptr;
};

}  // namespace

// Each line of one list covers a case: comments, padding, mixed line endings, and files that are
// absent, empty, elsewhere or directories.
TEST_F(SfvChecker, ComparesEveryListedFileBesideTheList)
{
    writeFile(folder + "/check.bin", kCheck);
    writeFile(folder + "/my holiday video.avi", kCheck);
    writeFile(folder + "/wrong.bin", kCheck);
    writeFile(folder + "/empty.bin", "");
    QDir().mkpath(folder + "/adir");
    writeFile(testHome() + "/outside.bin", kCheck);
    Code::fDownloads = testHome() + "/downloads";
    QDir().mkpath(Code::fDownloads);
    writeFile(Code::fDownloads + "/downloaded.bin", kCheck);
    // Ends lines with CRLF, LF and a lone CR. Lines starting with ";" (even when indented), blank
    // lines and lines without a space give no row.
    writeFile(folder + "/list.sfv",
              "; made by a tool\r\n"
              "   ; indented comment\r\n"
              "check.bin cbf43926\r\n"
              "  my holiday video.avi   CBF43926  \r\n"
              "wrong.bin 12345678\n"
              "absent.bin CBF43926\r"
              "empty.bin 00000000\n"
              "\n"
              "nospaceatall\n"
              "downloaded.bin CBF43926\n"
              "../outside.bin CBF43926\n"
              "adir CBF43926\n");
    pick(folder + "/list.sfv");
    // A lowercase listed CRC is shown in upper case, and padding around the name and CRC is
    // trimmed. Only the list's own folder is looked in: the downloads copy and "../outside.bin"
    // both exist but count as "No File". An empty file and a directory leave the computed column
    // blank.
    EXPECT_EQ(rows(w->list), (QList<QStringList>{
                                 {"check.bin", "CBF43926", "CBF43926", "Yes"},
                                 {"my holiday video.avi", "CBF43926", "CBF43926", "Yes"},
                                 {"wrong.bin", "12345678", "CBF43926", "No"},
                                 {"absent.bin", "CBF43926", "No File", "No"},
                                 {"empty.bin", "00000000", "", "No"},
                                 {"downloaded.bin", "CBF43926", "No File", "No"},
                                 {"../outside.bin", "CBF43926", "No File", "No"},
                                 {"adir", "CBF43926", "", "No"},
                             }));
    // None of these lines brings up a message.
    EXPECT_TRUE(dialogs().messages.isEmpty());
    // Mismatches are red; rows are striped white and pale cyan.
    EXPECT_EQ(w->CellTextColour(0), QColor(0, 0, 0));
    EXPECT_EQ(w->CellTextColour(2), QColor(255, 0, 0));
    EXPECT_EQ(w->CellTextColour(3), QColor(255, 0, 0));
    // The background alternates by row index: even rows are white, odd rows are pale cyan.
    EXPECT_EQ(SFV::CellBackColour(0), QColor(255, 255, 255));
    EXPECT_EQ(SFV::CellBackColour(1), QColor(204, 255, 255));
    EXPECT_EQ(SFV::CellBackColour(2), QColor(255, 255, 255));
}

// Tries lists with an upper-case extension, a wrong extension, a second list and a missing file,
// in turn.
TEST_F(SfvChecker, OnlyFilesEndingInSfvAreTakenAsLists)
{
    writeFile(folder + "/a.bin", kCheck);
    writeFile(folder + "/CHECK.SFV", "a.bin CBF43926\n");
    writeFile(folder + "/other.sfv", "a.bin 00000000\nb.bin 11111111\n");
    writeFile(folder + "/notes.txt", "a.bin CBF43926\n");
    const struct {
        const char* file;
        const char* message;  // "" for none
        int rows;
    } cases[] = {
        {"CHECK.SFV", "", 1},
        {"notes.txt", "This does not appear to be an SFV file. Please select a file that ends with '.sfv'", 1},
        {"other.sfv", "", 2},
        {"gone.sfv", "Unable to parse SFV file.", 0},
    };
    for (const auto& c : cases) {
        dialogs().clear();
        pick(folder + "/" + c.file);
        // A refused .txt keeps the previous list's single row. A second list replaces the rows
        // rather than adding to them. A missing file clears the list.
        EXPECT_EQ(dialogs().messages, *c.message ? QStringList{c.message} : QStringList{}) << c.file;
        EXPECT_EQ(w->list->topLevelItemCount(), c.rows) << c.file;
    }
    // A cancelled dialog and a drop on the button: only the first file counts.
    w->ChooseFile = [] { return QString(); };
    // A cancelled dialog keeps the last path picked, even though that file could not be read.
    w->pbSelectFile_Action();
    EXPECT_EQ(w->fInput, folder + "/gone.sfv");
    w->pbSelectFile_DropObject({folder + "/CHECK.SFV", folder + "/other.sfv"});
    // Only CHECK.SFV, the first dropped file, was read.
    EXPECT_EQ(rows(w->list), (QList<QStringList>{{"a.bin", "CBF43926", "CBF43926", "Yes"}}));
}

// A file dropped on a row is checked against that row's listed CRC in place of the file beside the
// list.
TEST_F(SfvChecker, AFileDroppedOnARowIsComparedWithThatRow)
{
    writeFile(folder + "/a.bin", "damaged");
    writeFile(folder + "/b.bin", kCheck);
    writeFile(folder + "/list.sfv", "a.bin CBF43926\nb.bin CBF43926\n");
    pick(folder + "/list.sfv");
    writeFile(testHome() + "/copy of a.bin", kCheck);
    writeFile(testHome() + "/other.sfv", "a.bin 00000000\n");
    w->show();
    QApplication::processEvents();
    // Drop points are taken from the rows' on-screen rectangles, so the window must be shown and
    // laid out first.
    const QPoint rowA = w->list->visualItemRect(w->list->topLevelItem(0)).center();
    const QPoint rowB = w->list->visualItemRect(w->list->topLevelItem(1)).center();
    const QDateTime modified = QFileInfo(testHome() + "/copy of a.bin").lastModified();

    // The cases run in order and each changes the rows, so every expectation includes the results
    // of the earlier drops.
    const struct {
        QString file;
        QPoint where;
        QStringList rowA, rowB;
    } cases[] = {
        {testHome() + "/copy of a.bin", rowA, {"a.bin", "CBF43926", "CBF43926", "Yes"}, {"b.bin", "CBF43926", "CBF43926", "Yes"}},
        {testHome() + "/other.sfv", rowB, {"a.bin", "CBF43926", "CBF43926", "Yes"}, {"b.bin", "CBF43926", "F1557CDC", "No"}},
        {testHome() + "/nothing-here", rowA, {"a.bin", "CBF43926", "No File", "No"}, {"b.bin", "CBF43926", "F1557CDC", "No"}},
        {testHome(), rowA, {"a.bin", "CBF43926", "", "No"}, {"b.bin", "CBF43926", "F1557CDC", "No"}},
    };
    for (const auto& c : cases) {
        w->list_DropObject({c.file}, c.where);
        EXPECT_EQ(rows(w->list), (QList<QStringList>{c.rowA, c.rowB})) << c.file.toStdString();
    }
    // Below the last row there is no row to compare with.
    w->list_DropObject({folder + "/b.bin"}, QPoint(5, w->list->viewport()->height() - 2));
    EXPECT_EQ(desktop().beeps, 1);
    EXPECT_EQ(w->list->topLevelItemCount(), 2);
    // Checking reads a file and never changes it.
    EXPECT_EQ(QFileInfo(testHome() + "/copy of a.bin").lastModified(), modified);
    EXPECT_EQ(QFileInfo(testHome() + "/copy of a.bin").size(), kCheck.size());
}
