// The PAR window's own form: its columns kept in Settings_Par, what a file
// the user gives does to the last archive, and the row colours.

#include "ParFixture.h"

#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>

using ParWindow = ParFixture;

TEST_F(ParWindow, AFreshDatabaseGivesTheSeededGeometryAndColumns)
{
    Par* w = Par::newWindow();
    EXPECT_EQ(shown(w), (Geometry{100, 100, 232, 640}));
    EXPECT_EQ(w->List->columnWidth(0), 355);
    EXPECT_EQ(w->List->columnWidth(1), 268);
    EXPECT_EQ(w->List->headerItem()->text(0), "Filename");
    EXPECT_EQ(w->List->headerItem()->text(1), "Status");
    EXPECT_EQ(w->windowTitle(), "PAR");
    EXPECT_TRUE(w->stTime->isHidden());
    EXPECT_TRUE(w->pbStart->isHidden());
    EXPECT_EQ(w->stStatus->text(), "Ready.");
    // Locked to the right edge: 6 points in from where the form had it.
    EXPECT_EQ(w->stTime->geometry().left(), 570 + w->body()->width() - 640);
}


TEST_F(ParWindow, TheColumnWidthsAreSavedWithTheGeometry)
{
    Par* w = Par::newWindow();
    w->List->setColumnWidth(0, 200);
    w->resize(650, 280 + menuHeight(w));
    QApplication::processEvents();
    EXPECT_EQ(stored(), shown(w));
    db::Database conn;
    conn.open(Code::fGlobalDB);
    EXPECT_EQ(conn.first("Select Cols from Settings_Par").text("Cols"), "200,268");
}

TEST_F(ParWindow, AFileTheUserGivesForgetsTheLastArchiveAndGoesToPar2)
{
    Par* w = Par::instance();
    w->fRAR = "/somewhere/x.rar";
    w->ChooseFile = [&] { return inDownloads("chosen.par2"); };
    w->pbSelectFile_Action();
    EXPECT_TRUE(w->fRAR.isEmpty());

    Code::ParJobRunning = false;
    w->OpenDocumentEvent(inDownloads("opened.p01"));
    w->tDeleteOutput_Action();
    EXPECT_EQ(w->sh->arguments(), (QStringList{"repair", inDownloads("opened.p01")}));
}

TEST_F(ParWindow, RowsThatPar2FoundMissingOrDamagedAreRed)
{
    Par* w = Par::newWindow();
    const struct {
        const char* status;
        bool red;
    } cases[] = {
        {"missing", true}, {"MISSING", true}, {"damaged. Found 12 of 13 data blocks", true},
        {"Damaged", true}, {"found", false},  {"", false},
    };
    for (const auto& c : cases)
        new QTreeWidgetItem(w->List, {"file", c.status});
    for (int i = 0; i < std::ssize(cases); ++i)
        EXPECT_EQ(w->CellTextColour(i), cases[i].red ? QColor(255, 0, 0) : QColor(0, 0, 0)) << cases[i].status;
}

