// Every window shows its texts whole in the fonts the program gives it: each
// label, button, field, check box and list heading is measured in the font
// that control really uses and must fit the control's own size.
#include "app/Hints.h"
#include "app/Notices.h"
#include "app/Welcome.h"
#include "check/CheckFiles.h"
#include "config/servers/Servers.h"
#include "config/servers/TestServer.h"
#include "config/settings/FileTypesWin.h"
#include "config/settings/Settings.h"
#include "core/Code.h"
#include "db/Database.h"
#include "decode/Decoder.h"
#include "download/window/Downloader.h"
#include "download/window/Stats.h"
#include "hold/AdjustFilename.h"
#include "hold/Hold.h"
#include "import/ImportNZB.h"
#include "platform/Fonts.h"
#include "postprocess/jobs/ParJob.h"
#include "postprocess/jobs/RarJob.h"
#include "postprocess/move/MoveJob.h"
#include "postprocess/move/Mover.h"
#include "postprocess/par/Par.h"
#include "postprocess/par/ParProblemMac.h"
#include "postprocess/par/SFV.h"
#include "postprocess/rar/AfterRAR.h"
#include "postprocess/rar/Rar.h"
#include "postprocess/rar/RarNotes.h"
#include "postprocess/rar/RarProblemMac.h"
#include "queue/Queue.h"
#include "queue/QueueList.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds one failure line: class, object name, geometry, the font actually matched (as reported by
// QFontInfo, not the one asked for), its pixel size and the text.
QString where(const QWidget* w, const QString& text)
{
    const QFontInfo f(w->font());
    return QStringLiteral("%1 %2 at %3,%4 %5x%6 in %7 %8px: \"%9\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
        .arg(w->x())
        .arg(w->y())
        .arg(w->width())
        .arg(w->height())
        .arg(f.family())
        .arg(f.pixelSize())
        .arg(text);
}

// The texts of a window that its controls cut off.
QStringList cutTexts(QWidget* top)
{
    // Collects one line for each cut text. An empty list means the window passes.
    QStringList cut;
    for (QWidget* w : top->findChildren<QWidget*>()) {
        // Controls hidden within this window, such as unshown pages, are not measured.
        if (!w->isVisibleTo(top))
            continue;
        // Uses each control's own font, which can differ from the application font.
        const QFontMetrics fm(w->font());
        QStyle* style = w->style();
        if (auto* l = qobject_cast<QLabel*>(w)) {
            const QString text = l->text().trimmed();
            // Rich text is skipped, because its markup would be measured as literal characters.
            if (text.isEmpty() || l->textFormat() == Qt::RichText)
                continue;
            // The room is the contents rectangle shrunk by the margin on every side. For example,
            // a 100x20 label with margin 2 leaves 96x16.
            const QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
            // Carries the alignment and the word wrap, so a wrapping label is measured broken into
            // lines at the room's width.
            const int flags = int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0);
            // The 100000 height lets wrapped text grow freely. The result is then checked against
            // the room, with one pixel of slack in height.
            const QRect need = fm.boundingRect(QRect(0, 0, room.width(), 100000), flags, text);
            if (need.width() > room.width() || need.height() > room.height() + 1)
                cut << where(w, text);
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            // A button's text needs 8 pixels beside it and 2 above the font height. For example, a
            // 73 pixel text in an 80 pixel button gives 81, which counts as cut.
            if (!b->text().isEmpty()
                && (fm.horizontalAdvance(b->text()) + 8 > b->width() || fm.height() + 2 > b->height()))
                cut << where(w, b->text());
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            // Both check boxes and radio buttons are QAbstractButton, so their text is read
            // through that base type.
            auto* b = static_cast<QAbstractButton*>(w);
            const bool box = qobject_cast<QCheckBox*>(w) != nullptr;
            // The indicator width comes from the style and differs between a box and a round
            // button.
            const int indicator = style->pixelMetric(box ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth,
                                                     nullptr, w);
            const int spacing = style->pixelMetric(
                box ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
            // The indicator, the gap and the text must fit side by side. For example, 13 + 4 + 60
            // = 77 pixels must not exceed the width.
            if (indicator + spacing + fm.horizontalAdvance(b->text()) > b->width() || fm.height() > b->height())
                cut << where(w, b->text());
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // The frame and the field's own margins take 4 pixels a side.
            if (!e->text().isEmpty() && fm.horizontalAdvance(e->text()) + 8 > e->width())
                cut << where(w, e->text());
        } else if (auto* t = qobject_cast<QTreeWidget*>(w)) {
            // Headings are measured in the header's own font. Cells use the tree's font.
            QHeaderView* h = t->header();
            const QFontMetrics hfm(h->font());
            // The header margin is counted on both sides of a heading.
            const int margin = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
            // A cell is allowed the style's focus frame margin plus one pixel on each side.
            const int cellMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1;
            for (int c = 0; c < t->columnCount(); ++c) {
                // Hidden columns take no room and are skipped.
                if (h->isSectionHidden(c))
                    continue;
                const QString heading = t->headerItem()->text(c);
                if (hfm.horizontalAdvance(heading) + 2 * margin > h->sectionSize(c))
                    cut << where(h, heading) + QStringLiteral(" in a column %1 wide").arg(h->sectionSize(c));
                // Only top-level rows are checked. Child items are not measured.
                for (int r = 0; r < t->topLevelItemCount(); ++r) {
                    const QString cell = t->topLevelItem(r)->text(c);
                    if (!cell.isEmpty() && fm.horizontalAdvance(cell) + 2 * cellMargin > h->sectionSize(c))
                        cut << where(t, cell) + QStringLiteral(" in a column %1 wide").arg(h->sectionSize(c));
                }
            }
        }
    }
    return cut;
}

// Each window as it opens, with the longest texts the program puts into it.
struct WindowCase {
    // The name is shown in the trace of any failure.
    const char* name;
    // Returns the window to show, after first filling in the longest texts it can hold.
    std::function<QWidget*()> open;
};

const std::vector<WindowCase>& windowCases()
{
    // Built on the first call only. Each lambda runs when the test opens its window.
    static const std::vector<WindowCase> cases = {
        {"Welcome", [] { return Welcome::instance(); }},
        {"Hint 1", [] { return Hint1::instance(); }},
        {"Hint 2", [] { return Hint2::instance(); }},
        {"Hint 3", [] { return Hint3::instance(); }},
        {"About", [] { return About::instance(); }},
        {"Compacting", [] { return Compacting::instance(); }},
        {"Filename Problem", [] { return FilenameProblem::instance(); }},
        {"Folder Totals",
         [] {
             // Large counts and sizes are set before Event_Open, so the window opens with the
             // widest numbers.
             Code::PartsCount = 123456;
             Code::PartsSize = 987654321098.0;
             Code::DownloadsCount = 98765;
             Code::DownloadsSize = 123456789012.0;
             FolderTotals* w = FolderTotals::instance();
             w->Event_Open();
             return w;
         }},
        {"Import", [] { return ImportNZB::instance(); }},
        {"Queue", [] { return Queue::instance(); }},
        {"Hold", [] { return Hold::instance(); }},
        {"Adjust Filename", [] { return AdjustFilename::instance(); }},
        {"Downloader",
         [] {
             Downloader* w = Downloader::instance();
             // Puts long state, file and time texts into the first row's labels.
             w->stState[0]->setText(QStringLiteral("Suspended for 55 min"));
             w->stFilename[0]->setText(QStringLiteral("No file assigned."));
             w->stTimeLeft->setText(QStringLiteral("Thinking..."));
             return w;
         }},
        {"Stats", [] { return Stats::instance(); }},
        {"Decoder", [] { return new Decoder(); }},
        {"PAR",
         [] {
             Par* w = Par::instance();
             // Adds a row with a long file name and the longest damage report.
             auto* row = new QTreeWidgetItem(w->List);
             row->setText(0, QStringLiteral("holiday.part01.rar"));
             row->setText(1, QStringLiteral("damaged. Found 12345 of 32768 data blocks"));
             return w;
         }},
        {"PAR Problem", [] { return ParProblemMac::instance(); }},
        {"SFV", [] { return SFV::instance(); }},
        {"RAR", [] { return Rar::instance(); }},
        {"RAR Problem", [] { return RarProblemMac::instance(); }},
        {"RAR comments", [] { return new RarNotes(); }},
        {"After RAR", [] { return AfterRAR::instance(); }},
        {"Mover", [] { return new Mover(); }},
        {"Move Jobs", [] { return MoveJob::instance(); }},
        {"Par Jobs", [] { return ParJob::instance(); }},
        {"Rar Jobs", [] { return RarJob::instance(); }},
        {"Jobs in every state",
         [] {
             // Inserts a job in every state, so the lists show each state text. The Par and Move
             // job windows are shown here, and the Rar window is returned for the test to show.
             db::Database conn;
             conn.open(Code::fGlobalDB);
             for (const char* state : {"Waiting", "Running", "Complete", "Problem"}) {
                 conn.exec(QStringLiteral("Insert into ParJob (Name, State) values ('a.par2', ?)"), {state});
                 conn.exec(QStringLiteral("Insert into RarJob (Name, State) values ('a.rar', ?)"), {state});
             }
             for (const char* state : {"Waiting", "Running", "Problem"})  // a move job is never "Complete"
                 conn.exec(QStringLiteral("Insert into MoveJob (Name, State) values ('a', ?)"), {state});
             ParJob::instance()->show();
             MoveJob::instance()->show();
             return RarJob::instance();
         }},
        {"Servers",
         [] {
             Servers* w = Servers::instance();
             // The largest port has the most digits a port field can hold.
             w->efPort->setText(QStringLiteral("65535"));
             return w;
         }},
        {"Test Server", [] { return TestServer::instance(); }},
        {"Settings", [] { return Settings::instance(); }},
        {"File Types", [] { return FileTypesWin::instance(); }},
        {"Check Files", [] { return CheckFiles::instance(); }},
    };
    return cases;
}

class WindowText : public ::testing::Test {
protected:
    // Each test starts the program fresh.
    void SetUp() override { startApp(); }
    // Clears the program's state so the next test starts from nothing.
    void TearDown() override { resetAppState(); }
};

}  // namespace

TEST(Fonts, TheSystemFontIsOneInstalledFaceSizedInPixels)
{
    // The size is in pixels, and the second argument selects bold.
    const QFont twelve = platform::Fonts::system(12);
    EXPECT_EQ(twelve.pixelSize(), 12);
    EXPECT_FALSE(twelve.bold());
    EXPECT_TRUE(platform::Fonts::system(18, true).bold());
    EXPECT_EQ(platform::Fonts::system().pixelSize(), platform::Fonts::kDefaultSize);
    // The face the layouts were measured with is really there: a fallback
    // would be wider and cut texts.
    EXPECT_EQ(QFontInfo(twelve).family(), QStringLiteral("DejaVu Sans Condensed"));
    EXPECT_EQ(platform::Fonts::family(), QStringLiteral("DejaVu Sans Condensed"));
    // Start-up makes it the application's font, at the default size.
    EXPECT_EQ(QApplication::font().family(), platform::Fonts::family());
    EXPECT_EQ(QApplication::font().pixelSize(), platform::Fonts::kDefaultSize);
}

TEST_F(WindowText, EveryWindowShowsItsTextsWhole)
{
    for (const WindowCase& c : windowCases()) {
        SCOPED_TRACE(c.name);
        // Shown and then laid out through the event loop before anything is measured.
        QWidget* w = c.open();
        ASSERT_NE(w, nullptr);
        w->show();
        QApplication::processEvents();
        // Checks every visible top-level window, including extra ones a case opens, such as the
        // job windows.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            const QStringList cut = cutTexts(top);
            EXPECT_TRUE(cut.isEmpty()) << top->windowTitle().toStdString() << ":\n"
                                       << cut.join(QLatin1Char('\n')).toStdString();
        }
        // Closes everything, so the next case does not measure the windows left by this one.
        for (QWidget* top : QApplication::topLevelWidgets())
            top->close();
        QApplication::processEvents();
    }
}

TEST_F(WindowText, TheQueueListIsSizedInPixelsLikeTheOtherWindows)
{
    // Twelve points would be sixteen pixels at the usual 96 dpi and cut
    // "Total Parts" and "Parts Done" in their columns.
    Queue* q = Queue::instance();
    EXPECT_EQ(q->List->font().pixelSize(), 12);
    EXPECT_EQ(q->List->header()->font().pixelSize(), 12);
    // The Hold list must use the same 12 pixel size.
    Hold* h = Hold::instance();
    EXPECT_EQ(h->List->font().pixelSize(), 12);
}
