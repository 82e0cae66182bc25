// What the PAR and RAR windows share, run against both: the geometry kept in
// their settings table, the user's ways to give a file, the help, the gate with its waiting and the Start override,
// the missing tool, the old output that will not go, restarts of a silent
// tool and its end behind a closed window, a window closed during a run or
// while it waits, and a stalled tool that is ended.

#include "platform/Window.h"
#include "postprocess/ToolRunFixture.h"

#include "core/DebugLog.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include <csignal>

template <class W>
using ToolRun = ToolRunFixture<W>;

using Windows = ::testing::Types<Par, Rar>;

class WindowName {
public:
    template <class W>
    static std::string GetName(int) { return ToolTraits<W>::names.window; }
};

TYPED_TEST_SUITE(ToolRun, Windows, WindowName);

TYPED_TEST(ToolRun, StoredGeometryIsCorrectedOnlyAtTheTopLeftAndMinimum)
{
    using G = typename TestFixture::Geometry;
    const int minimum = TestFixture::T::names.minimumWidth;
    platform::setScreenArea(QRect(0, 0, 1366, 768));
    const struct {
        G inTable, opened;
    } cases[] = {
        {{0, -5, 50, 100}, {70, 10, 140, minimum}},
        {{5, 0, 300, 700}, {38, 0, 300, 700}},  // down far enough for the title bar
        {{-20, 30, 139, minimum - 1}, {70, 30, 140, minimum}},
    };
    for (const auto& c : cases) {
        this->store(c.inTable);
        TypeParam* w = TypeParam::newWindow();
        EXPECT_EQ(this->shown(w), c.opened) << c.inTable;
        delete w;  // no close: the table keeps the case's row
    }
}

TYPED_TEST(ToolRun, EveryResizeAndCloseSavesTheGeometryUnlessTheTopIsOffTheScreen)
{
    TypeParam* first = TypeParam::newWindow();
    TypeParam* second = TypeParam::newWindow();
    first->resize(700, 300 + this->menuHeight(first));
    QApplication::processEvents();
    EXPECT_EQ(this->stored(), this->shown(first));
    second->resize(650, 280 + this->menuHeight(second));
    QApplication::processEvents();
    EXPECT_EQ(this->stored(), this->shown(second));

    const auto before = this->stored();
    first->setGeometry(40, -30, 660, 260 + this->menuHeight(first));
    QApplication::processEvents();
    ASSERT_LT(first->geometry().top(), 1);
    first->SaveSize();
    EXPECT_EQ(this->stored(), before);

    // Moving alone saves nothing until the window closes.
    second->move(33, 44);
    QApplication::processEvents();
    EXPECT_EQ(this->stored(), before);
    const auto last = this->shown(second);
    second->close();
    EXPECT_EQ(this->stored(), last);
    EXPECT_NE(last, before);
}

TYPED_TEST(ToolRun, TheUserChoosesOrDropsAFileOrOpensOne)
{
    using T = typename TestFixture::T;
    TypeParam* w = TypeParam::instance();
    w->DoDelete = true;
    w->OpenDownloadsFolder = true;
    w->fInput = "/" + T::file("before");

    w->ChooseFile = [] { return QString(); };
    w->pbSelectFile_Action();
    EXPECT_EQ(w->fInput, "/" + T::file("before"));
    EXPECT_FALSE(T::gate());

    w->ChooseFile = [&] { return this->inDownloads(T::file("chosen")); };
    w->pbSelectFile_Action();
    EXPECT_EQ(w->fInput, this->inDownloads(T::file("chosen")));
    EXPECT_EQ(w->FixPath, 1);
    EXPECT_FALSE(w->OpenDownloadsFolder);
    EXPECT_TRUE(w->DoDelete);
    EXPECT_TRUE(T::gate());
    EXPECT_EQ(w->stStatus->text(), "File selected: " + T::file("chosen"));
    EXPECT_TRUE(w->pbSelectFile->isEnabled());  // still usable while the old output goes

    T::gate() = false;
    w->pbSelectFile_DropObject({this->inDownloads("set.par2"), this->inDownloads(T::file("second"))});
    EXPECT_EQ(w->fInput, this->inDownloads("set.par2"));
    w->pbSelectFile_DropObject({});
    EXPECT_EQ(w->fInput, this->inDownloads("set.par2"));

    T::gate() = false;
    w->OpenDocumentEvent(this->inDownloads(T::file("opened")));
    EXPECT_EQ(w->fInput, this->inDownloads(T::file("opened")));
    EXPECT_EQ(w->FixPath, 2);
    EXPECT_TRUE(w->isVisible());
    w->tDeleteOutput_Action();
    EXPECT_EQ(w->runInput(), this->inDownloads(T::file("opened")));
}

TYPED_TEST(ToolRun, HelpOpensThePageAboutTheWindow)
{
    desktop().clear();
    TypeParam::instance()->pbHelp->click();
    EXPECT_EQ(desktop().urls, QStringList{Code::QuorvaneHomePage + "help/" + QString(TestFixture::T::names.window).toLower()
                                          + ".html"});
}

TYPED_TEST(ToolRun, ALaterRunWaitsForTheGateAndStartsByItselfWhenItIsFree)
{
    using T = typename TestFixture::T;
    TypeParam* first = this->startedRun();
    TypeParam* second = TypeParam::newWindow();
    second->fInput = this->inDownloads(T::file("other"));
    second->FixPath = 2;
    second->StartProcess();
    EXPECT_EQ(second->stStatus->text(), this->waiting());
    EXPECT_TRUE(second->tWait->isActive());
    EXPECT_FALSE(second->pbStart->isHidden());
    EXPECT_TRUE(second->pbSelectFile->isEnabled());

    // The user cancels a choice, then picks yet another file while the
    // window waits: it keeps waiting, with the last file given.
    second->ChooseFile = [] { return QString(); };
    second->pbSelectFile_Action();
    EXPECT_EQ(second->fInput, this->inDownloads(T::file("other")));
    second->ChooseFile = [&] { return this->inDownloads(T::file("third")); };
    second->pbSelectFile_Action();
    EXPECT_EQ(second->stStatus->text(), this->waiting());
    second->tWait_Action();  // the gate is still taken: nothing happens
    EXPECT_TRUE(second->tWait->isActive());

    this->say(first, T::names.goodEnd);
    ASSERT_FALSE(T::gate());
    second->tWait_Action();
    EXPECT_FALSE(second->tWait->isActive());
    EXPECT_TRUE(second->pbStart->isHidden());
    EXPECT_TRUE(T::gate());
    EXPECT_EQ(second->stStatus->text(), QString("File selected: ") + T::file("third"));
    EXPECT_TRUE(second->tDeleteOutput->isActive());
    second->tDeleteOutput_Action();
    EXPECT_EQ(second->runInput(), this->inDownloads(T::file("third")));
    EXPECT_EQ(second->FixPath, 1);
}

TYPED_TEST(ToolRun, AMissingToolShowsTheNoticeAndKeepsTheGateUntilStartIsPressed)
{
    using T = typename TestFixture::T;
    using Notice = typename T::Notice;
    T::app() = QString("/nonexistent/") + T::names.tool;
    Code::DebugOn = true;
    Code::StartDebugMode();
    TypeParam* w = TypeParam::newWindow();
    w->fInput = this->inDownloads(T::names.input);
    w->StartProcess();
    ASSERT_TRUE(Notice::isOpen());
    EXPECT_EQ(Notice::existing()->windowTitle(), T::names.noticeTitle);
    EXPECT_TRUE(Notice::existing()->isVisible());
    EXPECT_EQ(desktop().beeps, 1);
    EXPECT_TRUE(T::gate());
    EXPECT_EQ(w->List->topLevelItemCount(), 0);
    EXPECT_EQ(w->stStatus->text(), QString("File selected: ") + T::names.input);
    EXPECT_FALSE(w->tDeleteOutput->isActive());
    EXPECT_TRUE(fileBytes(Code::DebugFile).contains(QByteArray(T::names.missingLog) + "/nonexistent/" + T::names.tool));

    TypeParam* later = TypeParam::newWindow();
    later->fInput = this->inDownloads(T::file("other"));
    later->StartProcess();
    EXPECT_EQ(later->stStatus->text(), this->waiting());
    later->pbStart_Action();
    EXPECT_EQ(later->stStatus->text(), "Starting...");
    EXPECT_FALSE(T::gate());
    later->tWait_Action();
    EXPECT_TRUE(later->pbStart->isHidden());
    EXPECT_EQ(later->stStatus->text(), QString("File selected: ") + T::file("other"));
    EXPECT_EQ(desktop().beeps, 2);
    EXPECT_TRUE(T::gate());
    EXPECT_EQ(Notice::existing(), Notice::instance());
}

TYPED_TEST(ToolRun, AnOutputFileThatWillNotGoStopsTheRunAfterSixtyOneTicks)
{
    using T = typename TestFixture::T;
    // A folder in the file's place cannot be removed as a file.
    QDir().mkpath(this->output() + "/stuck");
    TypeParam* w = TypeParam::newWindow();
    w->fInput = this->inDownloads(T::names.input);
    w->StartProcess();
    for (int i = 0; i < 60; ++i)
        w->tDeleteOutput_Action();
    EXPECT_TRUE(dialogs().messages.isEmpty());
    EXPECT_TRUE(w->tDeleteOutput->isActive());
    w->tDeleteOutput_Action();
    EXPECT_EQ(dialogs().messages,
              QStringList{QString("Please go into your Quorvane folder and remove the %1 file.").arg(T::output())});
    EXPECT_FALSE(w->tDeleteOutput->isActive());
    EXPECT_TRUE(w->sh->program().isEmpty());
    EXPECT_TRUE(T::gate());
}

TYPED_TEST(ToolRun, ASilentToolIsStartedAgainEveryFifteenSecondsAndClosingLeavesItRunning)
{
    using T = typename TestFixture::T;
    T::app() = executable("silent-tool", "exec sleep 30\n");
    TypeParam* w = this->startedRunWithLiveTool();
    EXPECT_TRUE(w->sh->isRunning());
    this->clock.advance(14);
    T::pollAction(w);
    EXPECT_EQ(w->Attempts, 1);
    for (int attempt = 2; attempt <= 3; ++attempt) {
        this->clock.advance(16);
        T::pollAction(w);
        EXPECT_EQ(w->stStatus->text(), QString("File selected: %1. Trying to start %2. Attempt: %3")
                                           .arg(T::names.input, T::names.tool)
                                           .arg(attempt));
        EXPECT_TRUE(w->sh->isRunning());
    }
    EXPECT_TRUE(T::poll(w)->isActive());

    // Closing the window ends neither the tool nor the run, which keeps the
    // gate; the hidden window stays for it.
    QPointer<TypeParam> alive = w;
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(alive.isNull());
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->sh->isRunning());
    EXPECT_TRUE(T::poll(w)->isActive());
    EXPECT_TRUE(T::gate());
}

TYPED_TEST(ToolRun, AFileGivenDuringARunWaitsAndTheRunsRestartStaysOnItsOwnFile)
{
    using T = typename TestFixture::T;
    T::app() = executable("silent-tool", "exec sleep 30\n");
    TypeParam* w = this->startedRunWithLiveTool();
    const QStringList launched = w->sh->arguments();
    ASSERT_TRUE(launched.join('|').contains(this->inDownloads(T::names.input)));

    w->OpenDocumentEvent(this->inDownloads(T::file("other")));
    EXPECT_EQ(w->stStatus->text(), this->waiting());
    this->clock.advance(16);
    T::pollAction(w);
    EXPECT_EQ(w->Attempts, 2);
    EXPECT_EQ(w->stStatus->text(), QString("File selected: %1. Trying to start %2. Attempt: 2").arg(T::names.input, T::names.tool));
    EXPECT_EQ(w->sh->arguments(), launched);
    EXPECT_EQ(w->runInput(), this->inDownloads(T::names.input));
}

TYPED_TEST(ToolRun, AWindowClosedWhileItWaitsGivesItsRunUpAndGoes)
{
    using T = typename TestFixture::T;
    TypeParam* first = this->startedRun();

    // A window that only waits for its turn: closing it keeps its place,
    // and it goes for good.
    QPointer<TypeParam> waiting = TypeParam::newWindow();
    waiting->fInput = this->inDownloads(T::file("waiting"));
    waiting->FixPath = 2;
    waiting->StartProcess();
    ASSERT_EQ(waiting->stStatus->text(), this->waiting());
    waiting->move(37, 45);
    QApplication::processEvents();
    const auto place = this->shown(waiting);
    waiting->close();
    EXPECT_EQ(this->stored(), place);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(waiting.isNull());

    // The gate, once free, goes to the next run at once.
    this->say(first, T::names.goodEnd);
    ASSERT_FALSE(T::gate());
    QPointer<TypeParam> running = TypeParam::newWindow();
    running->fInput = this->inDownloads(T::names.input);
    running->FixPath = 2;
    running->StartProcess();
    EXPECT_TRUE(running->pbStart->isHidden());
    EXPECT_TRUE(T::gate());
    running->tDeleteOutput_Action();
    ASSERT_TRUE(QTest::qWaitFor([&] { return running->sh->hasEnded(); }, 10000));

    // A running window given a further file waits for that one too; closed,
    // it follows its run hidden to the verdict and then goes, and the
    // further file is never worked on.
    running->OpenDocumentEvent(this->inDownloads(T::file("further")));
    ASSERT_EQ(running->stStatus->text(), this->waiting());
    running->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(running.isNull());
    EXPECT_FALSE(running->isVisible());
    EXPECT_TRUE(T::poll(running)->isActive());
    this->say(running, T::names.goodEnd);
    EXPECT_FALSE(T::gate());
    EXPECT_TRUE(QTest::qWaitFor([&] { return running.isNull(); }, 10000));
    EXPECT_FALSE(T::gate());
    EXPECT_EQ(platform::ToolRunner::runningCount(), 0);
}

TYPED_TEST(ToolRun, AToolJudgedStalledIsEndedAndTheGateGoesOnceItHasEnded)
{
    using T = typename TestFixture::T;
    for (const bool ignoresAsking : {false, true}) {
        SCOPED_TRACE(ignoresAsking ? "a tool that will not end when asked" : "a tool that ends when asked");
        T::gate() = false;
        const QByteArray pidFile = (testHome() + QString("/tool%1.pid").arg(ignoresAsking)).toUtf8();
        const QString asked = testHome() + QString("/asked%1").arg(ignoresAsking);
        // Writes a line, then falls silent for good.
        T::app() = executable("stalling-tool", (ignoresAsking ? "trap 'echo > \"" + asked.toUtf8() + "\"' TERM\n" : "")
                                                   + "echo $$ > '" + pidFile + "'\necho working\n"
                                                   + "while :; do sleep 0.1; done\n");
        TypeParam* w = this->startedRunWithLiveTool();
        ASSERT_TRUE(QTest::qWaitFor([&] { return fileBytes(this->output()).contains("working"); }, 10000));
        const pid_t pid = fileBytes(QString::fromUtf8(pidFile)).trimmed().toInt();
        ASSERT_GT(pid, 0);
        T::pollAction(w);
        this->clock.advance(61);
        T::pollAction(w);
        ASSERT_FALSE(T::poll(w)->isActive());  // judged stalled
        EXPECT_TRUE(T::gate());

        TypeParam* later = TypeParam::newWindow();
        later->fInput = this->inDownloads(T::file("later"));
        later->FixPath = 2;
        later->StartProcess();
        ASSERT_EQ(later->stStatus->text(), this->waiting());
        if (ignoresAsking) {
            // Asked to end, the tool goes on: until it is killed the gate
            // stays taken, and Start cannot put a second tool on the
            // output it may still write.
            ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(asked); }, 10000));
            later->pbStart_Action();
            EXPECT_FALSE(QTest::qWaitFor([&] { return later->pbStart->isHidden(); }, 1500));
            EXPECT_TRUE(w->sh->isRunning());
            EXPECT_TRUE(T::gate());
            EXPECT_EQ(later->stStatus->text(), "Starting...");
            this->clock.advance(3);
        }
        // Once the tool has ended the later window starts by itself.
        ASSERT_TRUE(QTest::qWaitFor([&] { return later->pbStart->isHidden(); }, 10000));
        EXPECT_EQ(later->stStatus->text(), "File selected: " + T::file("later"));
        EXPECT_TRUE(w->sh->hasEnded());
        EXPECT_NE(::kill(pid, 0), 0);
        delete later;
        delete w;
    }
}

// A tool that writes nothing behind a window the user has closed is not
// started again at its deadline (nobody sees the attempts, and the program
// would stay alive for it): it is ended as a stalled one is, the gate goes
// once it has ended, and the hidden window with it. The user closed the
// window: even a run the queue started ends without opening the Downloads
// folder or beeping.
TYPED_TEST(ToolRun, AClosedWindowsSilentToolIsEndedAtItsDeadlineAndTheWindowGoes)
{
    using T = typename TestFixture::T;
    for (const bool ignoresAsking : {false, true}) {
        SCOPED_TRACE(ignoresAsking ? "a tool that will not end when asked" : "a tool that ends when asked");
        T::gate() = false;
        const QByteArray launches = (testHome() + QString("/launches%1").arg(ignoresAsking)).toUtf8();
        const QString asked = testHome() + QString("/asked%1").arg(ignoresAsking);
        T::app() = executable("silent-tool", (ignoresAsking ? "trap 'echo > \"" + asked.toUtf8() + "\"' TERM\n" : "")
                                                 + "echo $$ >> '" + launches + "'\n"
                                                 + "while :; do sleep 0.1; done\n");
        QPointer<TypeParam> w = this->startedRunWithLiveTool();
        w->OpenDownloadsFolder = true;  // as the queue's runs have it
        ASSERT_TRUE(QTest::qWaitFor([&] { return fileBytes(launches).endsWith('\n'); }, 10000));
        const pid_t pid = fileBytes(launches).trimmed().toInt();
        ASSERT_GT(pid, 0);

        desktop().clear();
        w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(w.isNull());
        this->clock.advance(16);
        T::pollAction(w);
        EXPECT_FALSE(T::poll(w)->isActive());
        EXPECT_EQ(w->Attempts, 1);
        if (ignoresAsking) {
            // Asked to end, the tool goes on: until it is killed the gate
            // stays taken and the window stays for it.
            ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(asked); }, 10000));
            EXPECT_TRUE(w->sh->isRunning());
            EXPECT_TRUE(T::gate());
            ASSERT_FALSE(w.isNull());
            this->clock.advance(3);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, 10000));
        EXPECT_FALSE(T::gate());
        EXPECT_NE(::kill(pid, 0), 0);
        EXPECT_EQ(fileBytes(launches).count('\n'), 1) << "the tool was started again";
        EXPECT_TRUE(desktop().folders.isEmpty())
            << "the closed window's end opened " << desktop().folders.join(", ").toStdString();
        EXPECT_EQ(desktop().beeps, 0);
    }
}
