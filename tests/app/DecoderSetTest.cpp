/*
 * Tests how the App keeps its set of decoder windows: opening them from the Decoders table, adding
 * and deleting the top one, opening closed ones again, starting one on demand, and saving a closed
 * window's geometry. Each test starts the app through the fixture and opens its own connection to
 * the global database, to set up rows or check them. listed() runs pending events first, so
 * windows that the actions closed or deleted have left Code::Decoders before its IDs are read.
 * openWindows() counts only visible Decoder windows among the top-level widgets.
 */
#include "app/App.h"
#include "core/Code.h"
#include "core/NzbMode.h"
#include "db/Database.h"
#include "decode/Decoder.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class DecoderSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        startApp();
        ASSERT_TRUE(conn.open(Code::fGlobalDB));
    }
    std::vector<qint64> listed()
    {
        QApplication::processEvents();
        std::vector<qint64> ids;
        for (Decoder* d : Code::Decoders)
            ids.push_back(d->ID);
        return ids;
    }
    int openWindows()
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<Decoder*>(w) && w->isVisible())
                ++n;
        return n;
    }
    App* app = App::instance();
    db::Database conn;
};

}  // namespace

TEST_F(DecoderSet, DecoderOneCannotBeDeleted)
{
    // Opening twice leaves one decoder, so windows already open are not opened again.
    app->OpenDecoders();
    app->OpenDecoders();
    EXPECT_EQ(listed(), std::vector<qint64>{1});
    EXPECT_EQ(openWindows(), 1);
    EXPECT_EQ(Code::TopDecoderID, 1);
    // Decoder 1 cannot be deleted: the attempt only shows a message, and the window stays.
    app->mDeleteDecoder_Action();
    EXPECT_EQ(dialogs().messages, QStringList{"Sorry, you can't delete Decoder 1."});
    EXPECT_EQ(openWindows(), 1);
}

TEST_F(DecoderSet, NewDecodersAndDeletingTheTopOne)
{
    app->OpenDecoders();
    app->mNewDecoder_Action();
    app->mNewDecoder_Action();
    EXPECT_EQ(listed(), (std::vector<qint64>{1, 2, 3}));
    Decoder* three = Decoder::findOpen(3);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->windowTitle(), "Decoder 3");
    // This geometry matches the Top, Left, Height and Width values of the row inserted in
    // ReOpenOpensOnlyTheMissingWindows.
    EXPECT_EQ(three->geometry(), QRect(50, 200, 356, 75));
    EXPECT_EQ(three->Mode, "Wait");
    EXPECT_EQ(Code::TopDecoderID, 3);

    // Deleting removes both the window and its Decoders row, and TopDecoderID drops to 2.
    app->mDeleteDecoder_Action();
    EXPECT_EQ(listed(), (std::vector<qint64>{1, 2}));
    EXPECT_EQ(conn.first("Select count(*) as n from Decoders").integer("n"), 2);
    EXPECT_EQ(conn.first("Select count(*) as n from Decoders where ID=3").integer("n"), 0);
    EXPECT_EQ(Code::TopDecoderID, 2);
}

// Holds a closed window's deletion back, as a decoder's running worker does.
class WorkerStillRunning : public QObject {
public:
    // Swallowing DeferredDelete keeps a closed window alive, in the way a worker that is still
    // running holds it back.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::DeferredDelete; }
};

TEST_F(DecoderSet, DeletingTheTopOneNeverShowsAWindowClosedDuringItsWork)
{
    app->OpenDecoders();
    app->mNewDecoder_Action();
    app->mNewDecoder_Action();
    WorkerStillRunning worker;
    Decoder* two = Decoder::findOpen(2);
    two->installEventFilter(&worker);
    EXPECT_TRUE(two->hasStartButton());
    // The closed decoder stays listed but loses its start button.
    two->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(listed(), (std::vector<qint64>{1, 2, 3}));  // still alive and listed
    EXPECT_FALSE(two->hasStartButton());

    // Decoder 3 is made the top one, so the delete takes it while decoder 2 is closed but alive.
    // The top then drops past 2 to 1, and 2 is not shown again.
    Code::TopDecoderID = 3;
    app->mDeleteDecoder_Action();
    EXPECT_FALSE(two->isVisible());
    EXPECT_TRUE(Decoder::findOpen(1)->isVisible());
    EXPECT_EQ(Code::TopDecoderID, 1);
    EXPECT_EQ(openWindows(), 1);
    two->removeEventFilter(&worker);
    delete two;
}

TEST_F(DecoderSet, AnEmptyDecodersTableEmptiesTheList)
{
    app->OpenDecoders();
    ASSERT_EQ(listed(), std::vector<qint64>{1});
    // With the table empty, OpenDecoders empties the list and shows no message.
    conn.exec("Delete from Decoders");
    app->OpenDecoders();
    EXPECT_EQ(listed(), std::vector<qint64>{});
    EXPECT_TRUE(dialogs().messages.isEmpty());
}

TEST_F(DecoderSet, CheckDecodersStartsTheFirstOnlyWhenNoneIsOpen)
{
    app->mNewDecoder_Action();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<Decoder*>(w))
            w->close();
    EXPECT_EQ(listed(), std::vector<qint64>{});

    // Both rows are opened again: the first in Scan, the others in Wait.
    app->CheckDecoders();
    EXPECT_EQ(listed(), (std::vector<qint64>{1, 2}));
    EXPECT_EQ(Decoder::findOpen(1)->Mode, "Scan");
    EXPECT_EQ(Decoder::findOpen(2)->Mode, "Wait");

    // A stopped decoder still counts: nothing is started.
    Decoder::findOpen(1)->pbStop_Action();
    // Decoder 1 is open, though stopped, so nothing is started.
    app->CheckDecoders();
    EXPECT_EQ(Decoder::findOpen(1)->Mode, "Stop");
    Decoder::findOpen(1)->tWatch_Action();  // the stop completes at the next tick
    EXPECT_EQ(Decoder::findOpen(1)->Mode, "Wait");
    EXPECT_TRUE(dialogs().messages.isEmpty());
}

TEST_F(DecoderSet, ReOpenOpensOnlyTheMissingWindows)
{
    conn.exec("INSERT INTO Decoders (Top, Left, Height, Width) VALUES (200, 50, 75, 356)");
    app->OpenDecoders();
    Decoder::findOpen(2)->close();
    // ReOpenDecoders lists only the window it opened, while the window already open stays on
    // screen.
    app->ReOpenDecoders();
    EXPECT_EQ(listed(), std::vector<qint64>{2});
    EXPECT_EQ(openWindows(), 2);
}

TEST_F(DecoderSet, AClosedWindowKeepsItsGeometry)
{
    app->OpenDecoders();
    Decoder* d = Decoder::findOpen(1);
    d->setGeometry(70, 90, 400, 120);
    // Closing writes the window's geometry to its Decoders row.
    d->close();
    QApplication::processEvents();
    const db::Row row = conn.first("Select * from Decoders where ID=1");
    EXPECT_EQ(row.integer("Left"), 70);
    EXPECT_EQ(row.integer("Top"), 90);
    EXPECT_EQ(row.integer("Width"), 400);
    EXPECT_EQ(row.integer("Height"), 120);
}
