#include "support/Recorders.h"

#include "core/Code.h"
#include "platform/Clock.h"
#include "platform/FileMove.h"
#include "platform/Fonts.h"
#include "platform/Outside.h"
#include "platform/Window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <utility>

namespace {

std::unique_ptr<QTemporaryDir> g_home;
std::unique_ptr<QTemporaryDir> g_refusals;

// Holds this process and every program it starts to loopback; what they
// refuse is noted in a file of this process's own.
void holdToLoopback()
{
    g_refusals = std::make_unique<QTemporaryDir>();
    qputenv("QUORVANE_LOOPBACK_ONLY", g_refusals->filePath(QStringLiteral("refused.txt")).toUtf8());
}

// A new home, data, config and cache folder, as a new process has them.
void freshHome()
{
    g_home = std::make_unique<QTemporaryDir>();
    const QByteArray h = g_home->path().toUtf8();
    qputenv("HOME", h);
    qputenv("XDG_DATA_HOME", h + "/.local/share");
    qputenv("XDG_CONFIG_HOME", h + "/.config");
    qputenv("XDG_CACHE_HOME", h + "/.cache");
    QDir().mkpath(g_home->path() + QStringLiteral("/.local/share"));
}

// Closes every window and lets the closed ones be deleted, so that none
// outlives the test that opened it.
void closeAllWindows()
{
    for (int round = 0; round < 10; ++round) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        if (windows.isEmpty())
            return;
        for (QWidget* w : windows) {
            w->close();
            w->deleteLater();
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Windows that keep opening others as they go would reach the next test.
    if (!QApplication::topLevelWidgets().isEmpty())
        ADD_FAILURE() << "windows still open after the test: " << QApplication::topLevelWidgets().size();
}

// Every test starts as a new process would: a fresh home and database, the
// shared state as at launch, no windows, the real clock and the recorders
// empty. What a test leaves behind is cleared after it, so that one test's
// state cannot reach the next one's.
class FreshStart : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        freshHome();
        resetShared();
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        platform::Clock::setSource(nullptr);
        closeAllWindows();
        const QStringList refused = takeRefusedRequests();
        if (!refused.isEmpty())
            ADD_FAILURE() << "requests that would have left this machine: "
                          << refused.join(QStringLiteral(", ")).toStdString();
        resetShared();
        g_home.reset();
    }
    static void resetShared()
    {
        Code::ResetState();
        platform::Clock::setSource(nullptr);
        platform::FileMove::setRenameHook(nullptr);
        platform::setScreenArea(QRect());
        platform::Dialogs::setHandler(&dialogs());
        platform::Desktop::setHandler(&desktop());
        platform::HttpClient::setHandler(&web());
        dialogs().clear();
        desktop().clear();
        web().clear();
    }
};

}  // namespace

DialogRecorder& dialogs()
{
    static DialogRecorder r;
    return r;
}

DesktopRecorder& desktop()
{
    static DesktopRecorder r;
    return r;
}

WebRecorder& web()
{
    static WebRecorder r;
    return r;
}

void WebRecorder::get(platform::HttpClient& client, const QString& url)
{
    urls << url;
    if (!platform::Outside::isLoopback(QUrl(url).host())) {
        ADD_FAILURE() << "a request would leave this machine: " << url.toStdString();
        client.fail(QStringLiteral("Refused a request beyond this machine."));
        return;
    }
    if (network)
        client.fetch(url);
    else
        open.append({&client, url});
}

void WebRecorder::answerAll(const QByteArray& content, int status)
{
    const QList<Request> answering = std::exchange(open, {});
    for (const Request& r : answering)
        if (r.client)
            r.client->answer(r.url, status, content);
}

QStringList takeRefusedRequests()
{
    QFile note(qEnvironmentVariable("QUORVANE_LOOPBACK_ONLY"));
    if (!note.open(QIODevice::ReadWrite | QIODevice::Text))
        return {};
    const QString text = QString::fromUtf8(note.readAll());
    note.resize(0);
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString testHome() { return g_home ? g_home->path() : QString(); }

bool DesktopRecorder::moveToTrash(const QString& path)
{
    const QString trash = testHome() + QStringLiteral("/.local/share/Trash/files");
    QDir().mkpath(trash);
    const QString target = trash + QStringLiteral("/") + QFileInfo(path).fileName();
    QFile::remove(target);
    if (!QFile::rename(path, target))
        return false;
    trashed << path;
    return true;
}

// Every test gets its own home, data folder and database, the offscreen
// platform, and recorders in place of message boxes, desktop and web, whether
// it runs alone or with the rest of its program. Nothing it starts reaches
// beyond this machine.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    holdToLoopback();
    freshHome();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::Fonts::install();
    platform::Dialogs::setHandler(&dialogs());
    platform::Desktop::setHandler(&desktop());
    platform::HttpClient::setHandler(&web());
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStart);
    const int rc = RUN_ALL_TESTS();
    g_home.reset();
    g_refusals.reset();
    return rc;
}
