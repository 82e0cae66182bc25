// The menu commands and the routing of opened documents.
#include "app/App.h"

#include "app/GetMessage.h"
#include "app/Hints.h"
#include "app/Menu.h"
#include "app/Notices.h"
#include "config/servers/Servers.h"
#include "config/servers/TestServer.h"
#include "config/settings/FileTypesWin.h"
#include "config/settings/Settings.h"
#include "core/Code.h"
#include "core/DebugLog.h"
#include "core/NzbMode.h"
#include "db/Database.h"
#include "download/window/Downloader.h"
#include "download/window/Stats.h"
#include "hold/Hold.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/Window.h"
#include "postprocess/jobs/ParJob.h"
#include "postprocess/jobs/RarJob.h"
#include "postprocess/move/MoveJob.h"
#include "postprocess/par/Par.h"
#include "postprocess/par/SFV.h"
#include "postprocess/rar/Rar.h"
#include "queue/Queue.h"

#include <QApplication>
#include <QFileInfo>
#include <QUrl>

namespace {

// Brings one of the program's windows up for any type W with a static instance() that returns a
// widget: shown, stacked above the others, then given the keyboard focus.
template <class W>
void bringForward()
{
    W* w = W::instance();
    w->show();
    w->raise();
    w->activateWindow();
}

// A command refused while a download run is active.
bool refusedWhileDownloading(const char* message)
{
    // Returns true after telling the user why, so each caller goes on only on false; with no
    // download run active nothing is shown.
    if (!Code::Downloading)
        return false;
    platform::Dialogs::message(QString::fromLatin1(message));
    return true;
}

}  // namespace

// Ties each menu item name to its action. Settings and Prefs run the same steps, and the
// Downloader and Queue items show Hint1 instead while Code::NoServers is set.
void App::bindMenuHandlers()
{
    Menu* m = Menu::instance();
    m->addHandler("mExit", [this] { Quit(0); });
    m->addHandler("mSetupServers", [] { bringForward<Servers>(); });
    m->addHandler("mSetupFileTypes", [] { bringForward<FileTypesWin>(); });
    m->addHandler("mAbout", [] { bringForward<About>(); });
    m->addHandler("mGetMessage", [this] { mGetMessage_Action(); });
    m->addHandler("mSettings", [] {
        if (!refusedWhileDownloading("To change settings, you must first stop the Downloader."))
            bringForward<Settings>();
    });
    m->addHandler("mPrefs", [] {
        if (!refusedWhileDownloading("To change settings, you must first stop the Downloader."))
            bringForward<Settings>();
    });
    m->addHandler("mDownloader", [] {
        if (Code::NoServers)
            bringForward<Hint1>();
        else
            bringForward<Downloader>();
    });
    m->addHandler("mQueue", [] {
        if (Code::NoServers)
            bringForward<Hint1>();
        else
            bringForward<Queue>();
    });
    m->addHandler("mDecoder", [this] { OpenDecoders(); });
    m->addHandler("mDownloads", [] { platform::Desktop::openFolder(Code::fDownloads); });
    m->addHandler("mParts", [] { platform::Desktop::openFolder(Code::fParts); });
    // An absolute path replaces the home page's own path and keeps its scheme and host: a home
    // page at /a/b becomes /help/index.html?source=Quorvane on the same host.
    m->addHandler("mHelpPage", [] {
        platform::Desktop::openUrl(QUrl(Code::QuorvaneHomePage).resolved(QUrl("/help/index.html?source=Quorvane")).toString());
    });
    m->addHandler("mNewDecoder", [this] { mNewDecoder_Action(); });
    m->addHandler("mReOpenDecoders", [this] { ReOpenDecoders(); });
    m->addHandler("mDeleteDecoder", [this] { mDeleteDecoder_Action(); });
    m->addHandler("mStats", [] { bringForward<Stats>(); });
    m->addHandler("mHold", [] { bringForward<Hold>(); });
    m->addHandler("mPar", [] { bringForward<Par>(); });
    m->addHandler("mRar", [] { bringForward<Rar>(); });
    m->addHandler("mSFV", [] { bringForward<SFV>(); });
    m->addHandler("mProgramFolder", [] { platform::Desktop::openFolder(Code::fApp); });
    m->addHandler("mAppDataFolder", [] { platform::Desktop::openFolder(Code::AppDataFolder); });
    m->addHandler("mTestServer", [] { bringForward<TestServer>(); });
    m->addHandler("mRepairDB", [this] { mRepairDB_Action(); });
    m->addHandler("mSaveOrder", [] { Queue::instance()->SaveOrder(); });
    // Any exception from ForceAssemble stops here and is only written to the debug log, so it
    // never leaves the menu handler.
    m->addHandler("mForceDecode", [] {
        try {
            Queue::instance()->ForceAssemble();
        } catch (...) {
            Code::WriteDebug(QStringLiteral("App.mForceDecode"), QStringLiteral("Unknown error."));
        }
    });
    m->addHandler("mParJob", [] {
        if (!refusedWhileDownloading("Please stop the Downloader first."))
            bringForward<ParJob>();
    });
    m->addHandler("mRarJob", [] {
        if (!refusedWhileDownloading("Please stop the Downloader first."))
            bringForward<RarJob>();
    });
    m->addHandler("mMoveJob", [] {
        if (!refusedWhileDownloading("Please stop the Downloader first."))
            bringForward<MoveJob>();
    });
}

// Sets the flags before the fetch starts, then shows and raises the window without giving it the
// focus.
void App::mGetMessage_Action()
{
    Code::GotMessage = true;
    GetMessage* w = GetMessage::instance();
    w->GetMsgAgain = true;
    w->Web.get(Code::MessageFileURL);
    w->show();
    w->raise();
}

void App::mRepairDB_Action()
{
    // The compaction is refused during a download run before anything is opened.
    if (refusedWhileDownloading("To repair and/or compact the database file, you must first stop the Downloader."))
        return;
    db::Database conn;
    // The file is opened before the user is asked, so a file that cannot be opened is reported
    // without a confirmation coming first.
    if (!conn.open(Code::fGlobalDB)) {
        platform::Dialogs::message(QStringLiteral("Something went wrong. Couldn't open database file."));
        return;
    }
    if (!platform::Dialogs::cautionOkCancel(
            QStringLiteral("This will compact and/or repair your Quorvane-64.sqlite database file. No data will be lost."),
            QStringLiteral("Quorvane")))
        return;
    Compacting* notice = Compacting::instance();
    notice->show();
    // Several passes of the event loop let the notice paint before VACUUM blocks this thread until
    // it ends.
    for (int i = 0; i < 11; ++i)
        QApplication::processEvents();
    const bool ok = conn.exec(QStringLiteral("VACUUM"));
    // The error text is read right after the statement, before anything else can use the
    // connection.
    const QString why = conn.error();
    notice->close();
    if (!ok) {
        // Saying "All Done" after a failed compaction would hide the failure.
        platform::Dialogs::message(QStringLiteral("The database file could not be compacted: ") + why);
        return;
    }
    // Only a compaction that succeeded ends the program, through Quit(0), once the message is
    // dismissed.
    platform::Dialogs::message(QStringLiteral("All Done. Please restart Quorvane."));
    Quit(0);
}

void App::Event_OpenDocument(const QString& path)
{
    // Reached from drops, from the command line and from other starts,
    // always from the event loop: a failure ends the routing here (the
    // windows report their own, such as a database that cannot be opened).
    platform::guard(QStringLiteral("App.OpenDocument"), [&] { routeDocument(path); });
}

// Chooses the window by the last four characters of the file name, lower-cased. "Show.PAR2" gives
// "par2" and goes to Par, and "a.nzb" gives ".nzb" and goes to the Queue. A name shorter than four
// characters is compared whole and gets the message.
void App::routeDocument(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const QString end = name.right(4).toLower();
    if (end == QLatin1String(".nzb")) {
        // With no servers set up, an .nzb is not queued: Hint1 is shown and welcome mode is left
        // as it is.
        if (Code::NoServers) {
            bringForward<Hint1>();
            return;
        }
        Code::ExitWelcomeMode();
        Queue::instance()->OpenDocumentEvent(path);
    } else if (end == QLatin1String(".par") || end == QLatin1String("par2") || end == QLatin1String(".p01")) {
        Par::instance()->OpenDocumentEvent(path);
    } else if (end == QLatin1String(".rar") || end == QLatin1String(".r00") || end == QLatin1String(".r01")) {
        Rar::instance()->OpenDocumentEvent(path);
    } else {
        // Every name not matched above ends here, whatever its path, with no window opened.
        platform::Dialogs::message(QStringLiteral(
            "Sorry, can't figure out what to do with the file you dropped. You can drop files that end with .nzb, "
            ".rar, .r00, .r01, .par, .p01, and .par2."));
    }
}
