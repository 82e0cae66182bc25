// The PAR window's form: geometry kept in Settings_Par, the user's ways to
// start a run, and the row colours.

#include "ParFixture.h"

#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>

using ParWindow = ParFixture;

namespace {

struct Geometry {
    int top, left, height, width;
    bool operator==(const Geometry&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Geometry& g)
{
    return os << "top " << g.top << " left " << g.left << " " << g.width << "x" << g.height;
}

int menuHeight(const Par* w) { return w->menuBar() ? w->menuBar()->sizeHint().height() : 0; }

Geometry shown(const Par* w)
{
    const QRect g = w->geometry();
    return {g.top(), g.left(), g.height() - menuHeight(w), g.width()};
}

Geometry stored()
{
    db::Database conn;
    conn.open(Code::fGlobalDB);
    const db::Row r = conn.first("Select * from Settings_Par");
    return {int(r.integer("Top")), int(r.integer("Left")), int(r.integer("Height")), int(r.integer("Width"))};
}

void store(const Geometry& g)
{
    db::Database conn;
    conn.open(Code::fGlobalDB);
    conn.exec("Update Settings_Par Set Top=?, Left=?, Height=?, Width=?", {g.top, g.left, g.height, g.width});
}

}  // namespace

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

TEST_F(ParWindow, StoredGeometryIsCorrectedOnlyAtTheTopLeftAndMinimum)
{
    const struct {
        Geometry inTable, opened;
    } cases[] = {
        {{0, -5, 50, 100}, {70, 10, 140, 300}},
        {{5, 0, 300, 700}, {5, 0, 300, 700}},
        {{-20, 30, 139, 299}, {70, 30, 140, 300}},
    };
    for (const auto& c : cases) {
        store(c.inTable);
        Par* w = Par::newWindow();
        EXPECT_EQ(shown(w), c.opened) << c.inTable;
        delete w;  // no close: the table keeps the case's row
    }
}

TEST_F(ParWindow, EveryResizeAndCloseSavesTheGeometryUnlessTheTopIsOffTheScreen)
{
    Par* first = Par::newWindow();
    Par* second = Par::newWindow();
    first->resize(700, 300 + menuHeight(first));
    QApplication::processEvents();
    EXPECT_EQ(stored(), shown(first));
    second->List->setColumnWidth(0, 200);
    second->resize(650, 280 + menuHeight(second));
    QApplication::processEvents();
    EXPECT_EQ(stored(), shown(second));
    db::Database conn;
    conn.open(Code::fGlobalDB);
    EXPECT_EQ(conn.first("Select Cols from Settings_Par").text("Cols"), "200,268");

    const Geometry before = stored();
    first->setGeometry(40, -30, 660, 260 + menuHeight(first));
    QApplication::processEvents();
    ASSERT_LT(first->geometry().top(), 1);
    first->SaveSize();
    EXPECT_EQ(stored(), before);

    // Moving alone saves nothing until the window closes.
    second->move(33, 44);
    QApplication::processEvents();
    EXPECT_EQ(stored(), before);
    const Geometry last = shown(second);
    second->close();
    EXPECT_EQ(stored(), last);
    EXPECT_NE(last, before);
}

TEST_F(ParWindow, TheUserChoosesOrDropsAFileOrOpensOne)
{
    Par* w = Par::instance();
    w->DoDelete = true;
    w->fRAR = "/somewhere/x.rar";
    w->OpenDownloadsFolder = true;
    w->fInput = "/before.par2";

    w->ChooseFile = [] { return QString(); };
    w->pbSelectFile_Action();
    EXPECT_EQ(w->fInput, "/before.par2");
    EXPECT_FALSE(Code::ParJobRunning);

    w->ChooseFile = [&] { return inDownloads("chosen.par2"); };
    w->pbSelectFile_Action();
    EXPECT_EQ(w->fInput, inDownloads("chosen.par2"));
    EXPECT_TRUE(w->fRAR.isEmpty());
    EXPECT_EQ(w->FixPath, 1);
    EXPECT_FALSE(w->OpenDownloadsFolder);
    EXPECT_TRUE(w->DoDelete);
    EXPECT_TRUE(Code::ParJobRunning);
    EXPECT_EQ(w->stStatus->text(), "File selected: chosen.par2");
    EXPECT_TRUE(w->pbSelectFile->isEnabled());  // still usable while the old output goes

    Code::ParJobRunning = false;
    w->OpenDocumentEvent(inDownloads("opened.p01"));
    EXPECT_EQ(w->fInput, inDownloads("opened.p01"));
    EXPECT_EQ(w->FixPath, 2);
    EXPECT_TRUE(w->isVisible());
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

TEST_F(ParWindow, HelpOpensThePageAboutTheWindow)
{
    desktop().clear();
    Par::instance()->pbHelp->click();
    ASSERT_EQ(desktop().urls.size(), 1);
    EXPECT_TRUE(desktop().urls[0].startsWith(Code::QuorvaneHomePage));
}
