// The PAR window's own form: its columns kept in Settings_Par, what a file
// the user gives does to the last archive, and the row colours.

#include "ParFixture.h"
#include "platform/Window.h"

#include <QApplication>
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

TEST_F(ParWindow, AWindowThatOpensWhileOthersAreShownStepsAsideFromThem)
{
    // The run windows share one geometry row: each new one steps down and
    // right from those already shown, PAR and RAR alike.
    Par* first = Par::newWindow();
    Par* second = Par::newWindow();
    Par* third = Par::newWindow();
    const int step = platform::kCascadeStep;
    EXPECT_EQ(shown(first), (Geometry{100, 100, 232, 640}));
    EXPECT_EQ(shown(second), (Geometry{100 + step, 100 + step, 232, 640}));
    EXPECT_EQ(shown(third), (Geometry{100 + 2 * step, 100 + 2 * step, 232, 640}));

    // A window closed leaves its place to the next one.
    second->close();
    QApplication::processEvents();
    Par* fourth = Par::newWindow();
    EXPECT_EQ(shown(fourth), (Geometry{100 + step, 100 + step, 232, 640}));

    // A window that would step off the screen starts a new row at its top.
    platform::setScreenArea(QRect(0, 0, 800, 480));
    db::Database conn;
    conn.open(Code::fGlobalDB);
    conn.exec("Update Settings_Par Set Top=200, Left=100");
    Par* low = Par::newWindow();
    Par* lower = Par::newWindow();
    EXPECT_EQ(low->geometry().topLeft(), QPoint(100, 200));
    EXPECT_NE(lower->geometry().topLeft(), low->geometry().topLeft());
    EXPECT_TRUE(QRect(0, 0, 800, 480).contains(lower->geometry().marginsAdded(platform::frameAllowance())));
    platform::setScreenArea(QRect());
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

