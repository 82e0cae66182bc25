#pragma once
// Shared set-up of the PAR and RAR window tests: a started application, a
// Downloads folder of the test's own, a clock the test moves, and helpers
// that drive a run and write the tool's output as the tool would. What
// differs between the two windows is in ToolTraits.

#include "core/Code.h"
#include "db/Database.h"
#include "platform/Clock.h"
#include "support/FakeClock.h"
#include "platform/ToolRunner.h"
#include "postprocess/par/Par.h"
#include "postprocess/par/ParProblemMac.h"
#include "postprocess/rar/Rar.h"
#include "postprocess/rar/RarProblemMac.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <type_traits>

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

inline QString executable(const QString& name, const QByteArray& body)
{
    const QString path = testHome() + QStringLiteral("/") + name;
    writeFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// What the shared cases need to know of a window.
struct ToolNames {
    const char* window;      // as in the log places and the waiting text
    const char* tool;        // as the restart text names it
    const char* extension;   // of the files the window takes
    const char* input;       // the run's file in the Downloads folder
    const char* goodEnd;     // the tool's last line after a good run
    const char* missingLog;  // the log line when the tool is not there
    const char* noticeTitle;
    int minimumWidth;
};

template <class W>
struct ToolTraits {
    static constexpr bool par = std::is_same_v<W, Par>;
    using Notice = std::conditional_t<par, ParProblemMac, RarProblemMac>;
    static constexpr ToolNames names = par
        ? ToolNames{"Par", "par2", "par2", "set.par2", "Repair complete.\n",
                    "Par.StartProcess: fParApp does not exist. Path = ", "PAR Problem", 300}
        : ToolNames{"Rar", "unrar", "rar", "show.part01.rar", "All OK\n",
                    "Rar.StartProcess: unrar does not exist. Path = ", "RAR Problem", 450};
    static bool& gate() { return par ? Code::ParJobRunning : Code::RarJobRunning; }
    static QString& app() { return par ? Code::fParApp : Code::fRarApp; }
    static QString output() { return QStringLiteral("un%1.txt").arg(names.window); }
    // A further file of the window's kind: "other.par2".
    static QString file(const char* name) { return QStringLiteral("%1.%2").arg(name, names.extension); }
    static QTimer* poll(W* w)
    {
        if constexpr (par)
            return w->tPar;
        else
            return w->tRar;
    }
    static void pollAction(W* w)
    {
        if constexpr (par)
            w->tPar_Action();
        else
            w->tRar_Action();
    }
};

template <class W>
class ToolRunFixture : public ::testing::Test {
protected:
    using T = ToolTraits<W>;

    void SetUp() override
    {
        startApp();
        downloads = useDownloadsFolder();
        Code::DeleteWhenDone = QStringLiteral("off");
        Code::GlobalAncillary.clear();
        T::gate() = false;
        // A tool that ends at once without a word: the test writes the
        // output itself.
        T::app() = QStringLiteral("/bin/true");
        platform::Clock::setSource(&clock);
        letStartTakeUpRun();
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QApplication::processEvents();
        endToolWindows();
        platform::Clock::setSource(nullptr);
    }

    QString output() const { return Code::AppDataFolder + QStringLiteral("/") + T::output(); }
    QString inDownloads(const QString& name) const { return downloads + QStringLiteral("/") + name; }
    QString waiting() const
    {
        return QStringLiteral("Waiting for previous %1 window to finish. If there isn't another %1 window working, "
                              "click Start.")
            .arg(T::names.window);
    }

    // A window whose run on Downloads/<the traits' input> (or the file
    // given) has been launched with the silent tool; what the tool "says"
    // is then written with say().
    W* startedRun(const QString& input = QString())
    {
        W* w = startedRunWithLiveTool(input);
        EXPECT_TRUE(QTest::qWaitFor([&] { return w->sh->hasEnded(); }, 10000));
        return w;
    }
    // The same with the tool left running.
    W* startedRunWithLiveTool(const QString& input = QString())
    {
        W* w = W::newWindow();
        w->fInput = input.isEmpty() ? inDownloads(T::names.input) : input;
        w->FixPath = 2;
        w->StartProcess();
        w->tDeleteOutput_Action();
        return w;
    }
    // Appends to the output file and lets the poll timer tick once.
    void say(W* w, const QByteArray& bytes)
    {
        QFile f(output());
        f.open(QIODevice::WriteOnly | QIODevice::Append);
        f.write(bytes);
        f.close();
        T::pollAction(w);
    }

    // A window on a file of the Downloads folder started as the queue starts
    // one (removal on), in real time: the timers drive the run.
    W* queueRun(const QString& input, bool openFolder)
    {
        W* w = W::newWindow();
        w->fInput = inDownloads(input);
        w->FixPath = 2;
        w->DoDelete = true;
        w->OpenDownloadsFolder = openFolder;
        platform::Clock::setSource(nullptr);
        w->StartProcess();
        return w;
    }

    // Runs the real tool on a file of the Downloads folder as the queue
    // does (removal on), with the tool held back until the window has been
    // closed while a later run waits for the gate. Returns once the hidden
    // window has followed the tool to its end and gone and the waiting
    // window has started; whileClosed() looks at what lies between.
    void closeDuringHeldRun(const QString& realTool, const QString& input, const std::function<void()>& whileClosed)
    {
        const QString go = testHome() + QStringLiteral("/go");
        T::app() = executable(QStringLiteral("held-tool"), "while [ ! -e '" + go.toUtf8()
                                                               + "' ]; do sleep 0.05; done\nexec '" + realTool.toUtf8()
                                                               + "' \"$@\"\n");
        Code::DeleteWhenDone = QStringLiteral("delete");
        QPointer<W> w = queueRun(input, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->sh->isRunning(); }, 10000));
        W* next = W::newWindow();
        next->fInput = inDownloads(T::file("next"));
        next->FixPath = 2;
        next->StartProcess();
        ASSERT_EQ(next->stStatus->text(), waiting());

        w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(w.isNull());
        EXPECT_FALSE(w->isVisible());
        EXPECT_TRUE(w->sh->isRunning());
        EXPECT_TRUE(T::gate());
        whileClosed();

        writeFile(go, "");
        // The hidden window follows the tool to its end, releases the gate
        // to the waiting window and then goes.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, 60000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return next->pbStart->isHidden(); }, 20000));
        EXPECT_NE(next->stStatus->text(), waiting());
    }

    // The window's place and size as kept in its settings table.
    struct Geometry {
        int top, left, height, width;
        bool operator==(const Geometry&) const = default;
        friend std::ostream& operator<<(std::ostream& os, const Geometry& g)
        {
            return os << "top " << g.top << " left " << g.left << " " << g.width << "x" << g.height;
        }
    };
    static int menuHeight(const W* w) { return w->menuBar() ? w->menuBar()->sizeHint().height() : 0; }
    static Geometry shown(const W* w)
    {
        const QRect g = w->geometry();
        return {g.top(), g.left(), g.height() - menuHeight(w), g.width()};
    }
    static QString settingsTable() { return QStringLiteral("Settings_") + T::names.window; }
    static Geometry stored()
    {
        db::Database conn;
        conn.open(Code::fGlobalDB);
        const db::Row r = conn.first("Select * from " + settingsTable());
        return {int(r.integer("Top")), int(r.integer("Left")), int(r.integer("Height")), int(r.integer("Width"))};
    }
    static void store(const Geometry& g)
    {
        db::Database conn;
        conn.open(Code::fGlobalDB);
        conn.exec("Update " + settingsTable() + " Set Top=?, Left=?, Height=?, Width=?", {g.top, g.left, g.height, g.width});
    }

    FakeClock clock;
    QString downloads;
};
