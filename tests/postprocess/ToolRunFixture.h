#pragma once
// Shared set-up of the PAR and RAR window tests: a started application, a
// Downloads folder of the test's own, a clock the test moves, and helpers
// that drive a run and write the tool's output as the tool would. What
// differs between the two windows is in ToolTraits.

#include "core/Code.h"
#include "db/Database.h"
#include "platform/Clock.h"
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
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

class FakeClock : public platform::ClockSource {
public:
    std::int64_t ticks() override { return ticks_; }
    QDateTime now() override { return start_.addMSecs(ticks_ * 1000 / 60); }
    void advance(double seconds) { ticks_ += static_cast<std::int64_t>(seconds * 60); }

private:
    QDateTime start_ = QDateTime::currentDateTime();
    std::int64_t ticks_ = 1000000;
};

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

template <class W>
struct ToolTraits;

template <>
struct ToolTraits<Par> {
    using Notice = ParProblemMac;
    static bool& gate() { return Code::ParJobRunning; }
    static QString& app() { return Code::fParApp; }
    static QTimer* poll(Par* w) { return w->tPar; }
    static void pollAction(Par* w) { w->tPar_Action(); }
    static constexpr const char* window = "Par";
    static constexpr const char* tool = "par2";
    static constexpr const char* output = "unPar.txt";
    static constexpr const char* input = "set.par2";
    static constexpr const char* otherInput = "other.par2";
    static constexpr const char* thirdInput = "third.par2";
    static constexpr const char* goodEnd = "Repair complete.\n";
    static constexpr const char* noticeTitle = "PAR Problem";
    static constexpr const char* missingLog = "Par.StartProcess: fParApp does not exist. Path = ";
    static constexpr int minimumWidth = 300;
};

template <>
struct ToolTraits<Rar> {
    using Notice = RarProblemMac;
    static bool& gate() { return Code::RarJobRunning; }
    static QString& app() { return Code::fRarApp; }
    static QTimer* poll(Rar* w) { return w->tRar; }
    static void pollAction(Rar* w) { w->tRar_Action(); }
    static constexpr const char* window = "Rar";
    static constexpr const char* tool = "unrar";
    static constexpr const char* output = "unRar.txt";
    static constexpr const char* input = "show.part01.rar";
    static constexpr const char* otherInput = "other.rar";
    static constexpr const char* thirdInput = "third.rar";
    static constexpr const char* goodEnd = "All OK\n";
    static constexpr const char* noticeTitle = "RAR Problem";
    static constexpr const char* missingLog = "Rar.StartProcess: unrar does not exist. Path = ";
    static constexpr int minimumWidth = 450;
};

template <class W>
class ToolRunFixture : public ::testing::Test {
protected:
    using T = ToolTraits<W>;

    void SetUp() override
    {
        startApp();
        downloads = appFolder() + QStringLiteral("/Downloads");
        QDir().mkpath(downloads);
        Code::fDownloads = downloads;
        Code::DeleteWhenDone = QStringLiteral("off");
        Code::GlobalAncillary.clear();
        T::gate() = false;
        // A tool that ends at once without a word: the test writes the
        // output itself.
        T::app() = QStringLiteral("/bin/true");
        platform::Clock::setSource(&clock);
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QApplication::processEvents();
        endToolWindows();
        platform::Clock::setSource(nullptr);
    }

    QString output() const { return Code::AppDataFolder + QStringLiteral("/") + T::output; }
    QString inDownloads(const QString& name) const { return downloads + QStringLiteral("/") + name; }
    QString waiting() const
    {
        return QStringLiteral("Waiting for previous %1 window to finish. If there isn't another %1 window working, "
                              "click Start.")
            .arg(T::window);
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
        w->fInput = input.isEmpty() ? inDownloads(T::input) : input;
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
    static QString settingsTable() { return QStringLiteral("Settings_") + T::window; }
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
