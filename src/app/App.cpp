#include "app/App.h"

#include "app/Menu.h"
#include "app/Schema.h"
#include "platform/Window.h"
#include "app/Welcome.h"
#include "core/Code.h"
#include "core/FileTypes.h"
#include "db/Database.h"
#include "decode/Decoder.h"
#include "download/window/Downloader.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/EndSignals.h"
#include "platform/Folders.h"
#include "platform/Guard.h"
#include "platform/Outside.h"
#include "platform/SingleInstance.h"
#include "platform/ToolRunner.h"
#include "core/Task.h"
#include "import/ImportNZB.h"
#include "postprocess/ToolRunWindow.h"
#include "postprocess/Unfinished.h"
#include "postprocess/jobs/JobManager.h"
#include "postprocess/move/Mover.h"
#include "postprocess/par/Par.h"
#include "postprocess/rar/Rar.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <functional>
#include <memory>

#include <unistd.h>

namespace {

// The open window titled "Decoder " and the ID, letter case ignored.
Decoder* openDecoderFor(qint64 id)
{
    const QString title = QStringLiteral("Decoder %1").arg(id);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<Decoder*>(w); d && d->isVisible())
            if (d->windowTitle().compare(title, Qt::CaseInsensitive) == 0)
                return d;
    return nullptr;
}

const QString kMakerSite = QStringLiteral("https://www.quorvane64.example");
const QString kDatabaseName = QStringLiteral("Quorvane-64.sqlite");

// A stored folder path that cannot name any item: not absolute, or holding
// a character no path may hold.
bool resolvable(const QString& path)
{
    return QDir::isAbsolutePath(path) && !path.contains(QChar(0));
}

}  // namespace

// The menu bar and its handlers exist before the application opens.
App::App()
{
    platform::Window::setMenuBarFactory([](QWidget* parent) { return Menu::instance()->buildBar(parent); });
    platform::Window::setDocumentRouter([this](const QString& path) { Event_OpenDocument(path); });
    bindMenuHandlers();
}

App* App::instance()
{
    static App* app = new App();
    return app;
}

QString App::longVersion() { return QStringLiteral(QV_VERSION); }

void App::quit()
{
    startFailed_ = true;
    // Leave the event loop if one runs, or as soon as it starts.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
}

void App::Event_Open()
{
    // Each start is judged on its own, even when this object saw one fail.
    startFailed_ = false;
    quitting_ = false;
    exitAsked_ = false;
    Code::DecodersStopping = false;
    // A message box of start-up runs the event loop: a later start's
    // documents wait until this start has been judged.
    if (handOvers_)
        handOvers_->setHolding(true);
    const std::unique_ptr<void, std::function<void(void*)>> judged(this, [this](void*) {
        if (!handOvers_)
            return;
        // Refused at once when nothing will follow; otherwise answered
        // after this start's own documents, which came first.
        if (startFailed_ || quitting_)
            handOvers_->setHolding(false);
        else
            QTimer::singleShot(0, handOvers_, [single = handOvers_] { single->setHolding(false); });
    });
    try {
        Code::QuorvaneHomePage = kMakerSite + QStringLiteral("/");
        const QString support = platform::Folders::applicationSupport();
        if (support.isEmpty()) {
            platform::Dialogs::message(QStringLiteral("Can't access the Application Support Folder."));
            throw std::runtime_error("no application support folder");
        }
        Code::AppDataFolder = QDir::cleanPath(support + QStringLiteral("/Quorvane-64"));
        QDir().mkpath(Code::AppDataFolder);
        // Passwords live in the database: the folder is the user's alone.
        QFile::setPermissions(Code::AppDataFolder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Files that earlier versions kept here and nothing reads any more.
        for (const char* old : {"/PartFileHeads.dat", "/PartFileHeads.dat.synced"})
            ::unlink(QFile::encodeName(Code::AppDataFolder + QLatin1String(old)).constData());

        Code::fApp = platform::Folders::applications();
        Code::fParApp = platform::Folders::tool(QStringLiteral("par2"));
        Code::fRarApp = platform::Folders::tool(QStringLiteral("unrar"));
        Code::ThanksPage = kMakerSite + QStringLiteral("/thanks.html");
        Code::DebugName = QStringLiteral("QuorvaneMac64-v") + longVersion();
        Code::ColWidthsQueue = QStringLiteral("258,47,72,77,47,53,200,200");
        Code::ColWidthsCheckFiles = QStringLiteral("287,89,152,89");

        if (OpenDB())
            Init();
        else
            quit();
    } catch (...) {
        platform::Dialogs::message(QStringLiteral("An error occurred in App.Open"));
        quit();
    }
}

bool App::OpenDB()
{
    try {
        const QString path = Code::AppDataFolder + QStringLiteral("/") + kDatabaseName;
        if (Code::AppDataFolder.isEmpty()) {
            platform::Dialogs::message(QStringLiteral("Can't access Quorvane-64.sqlite database file."));
            quit();
            return false;
        }
        Code::fGlobalDB = path;
        if (QFileInfo::exists(path)) {
            db::Database test;
            if (!test.open(path)) {
                platform::Dialogs::message(QStringLiteral("Can't open the Quorvane-64.sqlite database file."));
                return false;
            }
            CheckForMods();
            return true;
        }
        Code::FirstRun = true;
        CreateDatabase();
        return !startFailed_;
    } catch (...) {
        platform::Dialogs::message(QStringLiteral("An error occurred in App.OpenDB"));
        return false;
    }
}

void App::CheckForMods()
{
    db::Database conn;
    if (!conn.open(Code::fGlobalDB))
        platform::Dialogs::message(QStringLiteral("App.CheckForMods can't connect Quorvane-64.sqlite database file."));
}

// Builds the whole database in a file beside the real one and moves it into
// place only when every statement succeeded, so that an interrupted or
// failed creation never leaves a half-made database under the real name.
bool App::createDatabaseFile(const QString& path)
{
    const QString building = path + QStringLiteral(".new");
    QFile::remove(building);
    QFile::remove(building + QStringLiteral("-journal"));
    const QString stamp = Schema::buildStamp(platform::Clock::now());
    bool ok = false;
    {
        db::Database conn;
        if (!conn.open(building, true, false))
            return false;
        QFile::setPermissions(building, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ok = Schema::createAll(conn, stamp);
    }
    if (ok)
        ok = QFile::rename(building, path);
    if (!ok)
        QFile::remove(building);
    return ok;
}

void App::CreateDatabase()
{
    try {
        if (!createDatabaseFile(Code::fGlobalDB)) {
            platform::Dialogs::message(QStringLiteral("Can't create Quorvane-64.sqlite database file."));
            quit();
        }
    } catch (...) {
        QFile::remove(Code::fGlobalDB + QStringLiteral(".new"));
        platform::Dialogs::message(QStringLiteral("An error occurred in App.CreateDatabase"));
        quit();
    }
}

void App::Init()
{
    try {
        db::Database conn;
        if (!conn.open(Code::fGlobalDB)) {
            platform::Dialogs::message(QStringLiteral("Can't open Quorvane-64.sqlite database file."));
            // Without the database no window can be shown: a program left
            // running with none could only be killed.
            quit();
            return;
        }
        Code::CRLF = QStringLiteral("\r\n");
        LoadSettings();
        Code::LoadTypes();
        Code::MaxFileLength = 240;
        if (conn.query(QStringLiteral("Select * from Servers")).empty())
            Code::NoServers = true;
        Welcome::instance()->show();
        if (Code::FirstRun)
            platform::Desktop::openUrl(Code::ThanksPage);
        // Runs a quit or a crash cut short are taken up once the loop runs.
        QTimer::singleShot(0, this, [this] { ResumeUnfinished(); });
    } catch (...) {
        platform::Dialogs::message(QStringLiteral("An error occurred in App.Init"));
        if (!Welcome::isOpen())
            quit();
    }
}

void App::ResumeUnfinished()
{
    platform::guard(QStringLiteral("App.ResumeUnfinished"), [&] {
        for (const Unfinished::Run& run : Unfinished::All()) {
            if (quitting_)
                return;
            // A record of a run this version does not take up (an earlier
            // version's) is never acted on, nor left to a job list.
            if (run.tool != Unfinished::kPar && run.tool != Unfinished::kRar) {
                Unfinished::Remove(run.id);
                continue;
            }
            if (jobs::JobListTakesUp(run))
                continue;
            if (run.tool == Unfinished::kPar)
                Par::Resume(run);
            else
                Rar::Resume(run);
        }
    });
}

void App::LoadSettings()
{
    db::Database conn;
    if (!conn.open(Code::fGlobalDB))
        return;
    db::Row row;
    try {
        row = conn.first(QStringLiteral("Select * from Settings"));
    } catch (const db::Error&) {
    }
    if (row.columnCount() == 0) {
        platform::Dialogs::message(QStringLiteral(
            "Database file damaged. Remove Quorvane-64.sqlite from the Quorvan-64 folder, then restart Quorvane-64."));
        return;
    }
    try {
        {
            db::Transaction t(conn);
            for (const char* table : {"ParJob", "RarJob", "MoveJob"})
                conn.exec(QStringLiteral("Update %1 Set State='Waiting' where State='Running'")
                              .arg(QLatin1String(table)));
            t.commit();
        }
        // A run held to this machine asks loopback instead, where nothing answers.
        const QString messageSite = platform::Outside::loopbackOnly()
            ? QString::fromLatin1(platform::Outside::kLoopbackSite)
            : kMakerSite;
        Code::MessageFileURL = messageSite + QStringLiteral("/generic_message.txt?source=QuorvaneOSX64-v")
            + longVersion() + QStringLiteral(".") + row.text(QStringLiteral("BuildNumber"));
        Code::PelidornMessageID = row.integer(QStringLiteral("LastMessageID"));
        Code::DebugOn = row.truth(QStringLiteral("DebugOn"));
        Code::ServerErrorLimit = row.integer(QStringLiteral("ServerErrorLimit"));
        Code::ServerErrorMinutes = row.integer(QStringLiteral("ServerErrorMinutes"));
        if (row.text(QStringLiteral("StatsOpen")).compare(QStringLiteral("y"), Qt::CaseInsensitive) == 0)
            Code::StatsOpen = true;
        Code::DeleteWhenDone = row.text(QStringLiteral("DeleteWhenDone"));

        auto resolveFolder = [&](const QString& column, const QString& fallback) {
            const QString stored = row.text(column);
            QString folder;
            if (stored.isEmpty()) {
                folder = Code::AppDataFolder + QStringLiteral("/") + fallback;
            } else if (resolvable(stored)) {
                folder = QDir::cleanPath(stored);
            } else {
                db::Transaction t(conn);
                conn.exec(QStringLiteral("Update Settings Set %1=''").arg(column));
                t.commit();
                row = conn.first(QStringLiteral("Select * from Settings"));
                folder = Code::AppDataFolder + QStringLiteral("/") + fallback;
            }
            QDir().mkpath(folder);
            return folder;
        };
        Code::fParts.set(resolveFolder(QStringLiteral("PartsPath"), QStringLiteral("Parts")));
        Code::fDownloads.set(resolveFolder(QStringLiteral("DownloadsPath"), QStringLiteral("Downloads")));

        if (row.text(QStringLiteral("Future1")).compare(QStringLiteral("y"), Qt::CaseInsensitive) == 0)
            Code::ShowFolderTotals = true;
        Code::FirstRun = row.truth(QStringLiteral("FirstRun"));
        if (Code::FirstRun) {
            db::Transaction t(conn);
            conn.exec(QStringLiteral("Update Settings Set FirstRun=0"));
            t.commit();
        }
    } catch (...) {
        platform::Dialogs::message(QStringLiteral("An error occurred in App.LoadSettings"));
    }
}

void App::Event_Activate()
{
    try {
        Downloader::RefreshOpen();
    } catch (...) {
        platform::Dialogs::message(QStringLiteral("An error occurred in App.Activate"));
    }
}

void App::Event_Deactivate()
{
    platform::guard(QStringLiteral("App.Deactivate"), [] { Downloader::RefreshOpen(); });
}

bool App::Event_CancelClose()
{
    db::Database conn;
    if (!conn.open(Code::fGlobalDB))
        return false;
    db::Transaction t(conn);
    conn.exec(Code::StatsOpen ? QStringLiteral("Update Settings Set StatsOpen='y'")
                              : QStringLiteral("Update Settings Set StatsOpen='n'"));
    t.commit();
    return false;
}

// ---------------------------------------------------------------------------
// Quitting

namespace {

// A window the user sees as one: not a menu, tool tip or the desktop.
bool isUserWindow(const QWidget* w)
{
    if (!w->isWindow() || !w->isVisible())
        return false;
    switch (w->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::Desktop:
    case Qt::SplashScreen:
        return false;
    default:
        return true;
    }
}

QList<QPointer<QWidget>> userWindows()
{
    QList<QPointer<QWidget>> list;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (isUserWindow(w))
            list << w;
    return list;
}

}  // namespace

void App::Quit(int status)
{
    if (!quitting_)
        quitSteps();
    exitAsked_ = true;
    exitStatus_ = status;
    QCoreApplication::exit(status);
}

int App::exec()
{
    // exec() forgets an exit asked for before it ran.
    const int status = exitAsked_ ? exitStatus_ : QApplication::exec();
    // Whatever start-up showed after the quit, or the loop left running,
    // goes through the same steps before the program's state is destroyed.
    if (quitting_)
        platform::guard(QStringLiteral("App.Quit"), [this] { endWork(); });
    return exitAsked_ ? exitStatus_ : status;
}

void App::quitSteps()
{
    quitting_ = true;
    if (idleCheck_)
        idleCheck_->stop();
    // Stored first: closing the Stats window clears the flag it stores.
    platform::guard(QStringLiteral("App.CancelClose"), [this] { Event_CancelClose(); });
    endWork();
}

// What the quit ends, in order: the run, while the windows that count its
// parts are still there; the imports and the decoders, which finish or stop
// at a safe point and hand their files to the queue while it is open; every
// window through its own close steps; the movers; every tool.
void App::endWork()
{
    if (Downloader* d = Downloader::existing(); d && d->isVisible())
        platform::guard(QStringLiteral("App.Quit"), [d] { d->close(); });
    if (ImportNZB::isOpen() || ImportNZB::hasWaitingFiles())
        platform::guard(QStringLiteral("App.Quit"), [] { ImportNZB::instance()->finishForQuit(); });
    stopDecoders();
    closeAllWindows();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<Mover*>(w))
            platform::guard(QStringLiteral("App.Quit"), [m] { m->stopRun(); });
    platform::ToolRunner::endAll();
}

void App::stopDecoders()
{
    Code::DecodersStopping = true;
    QList<QPointer<Decoder>> decoders;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<Decoder*>(w)) {
            d->tWatch->stop();
            decoders << d;
        }
    // A worker past its last safe point finishes its file; the others stop.
    Concat::JoinAll();
    for (const QPointer<Decoder>& d : decoders)
        if (d)
            platform::guard(QStringLiteral("Decoder.tGUI.Action"), [&d] { d->deliverHandOver(); });
}

void App::closeAllWindows()
{
    // Every window; a close may open or close others, so look again until
    // none is left.
    for (int pass = 0; pass < 10; ++pass) {
        const QList<QPointer<QWidget>> open = userWindows();
        if (open.isEmpty())
            break;
        for (const QPointer<QWidget>& w : open)
            if (w && w->isVisible())
                platform::guard(QStringLiteral("App.Quit"), [&w] { w->close(); });
    }
}

namespace {

// Watches every window of the application for the desktop hooks.
class WindowWatch : public QObject {
public:
    WindowWatch(QObject* parent, std::function<void(QWidget*, int)> seen) : QObject(parent), seen_(std::move(seen)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Hide || type == QEvent::Show || type == QEvent::WindowActivate) && watched->isWidgetType())
            if (auto* w = static_cast<QWidget*>(watched); w->isWindow())
                seen_(w, type);
        return false;
    }

private:
    std::function<void(QWidget*, int)> seen_;
};

}  // namespace

void App::installDesktopHooks()
{
    if (hooks_)
        return;
    QGuiApplication::setQuitOnLastWindowClosed(false);
    auto* watch = new WindowWatch(this, [this](QWidget* w, int type) { windowEvent(w, type); });
    hooks_ = watch;
    qApp->installEventFilter(watch);
    connect(platform::EndSignals::install(), &platform::EndSignals::endRequested, watch, [this](int) {
        platform::guard(QStringLiteral("App.CancelClose"), [this] { Quit(0); });
    });
    // Any other way out of the event loop still runs the quit steps.
    connect(qApp, &QCoreApplication::aboutToQuit, watch, [this] {
        if (!quitting_)
            platform::guard(QStringLiteral("App.CancelClose"), [this] { quitSteps(); });
    });
}

void App::removeDesktopHooks()
{
    delete hooks_;
    platform::EndSignals::uninstall();
    QGuiApplication::setQuitOnLastWindowClosed(true);
}

void App::windowEvent(QWidget* w, int type)
{
    if (type != QEvent::Hide && isUserWindow(w))
        lastFront_ = w;
    if (type == QEvent::Hide && !quitting_ && !windowCheckDue_) {
        // Looked at once the event is over: a window that closes to make
        // way for another is not the last one.
        windowCheckDue_ = true;
        QTimer::singleShot(0, this, [this] { quitIfNoWindow(); });
    }
}

void App::quitIfNoWindow()
{
    windowCheckDue_ = false;
    if (quitting_ || !hooks_)
        return;
    if (!userWindows().isEmpty()) {
        if (idleCheck_)
            idleCheck_->stop();  // a window is back: its close is looked at again
        return;
    }
    if (workGoing()) {
        // Looked at again until the work is over or a window shows.
        if (!idleCheck_) {
            idleCheck_ = new QTimer(hooks_);
            idleCheck_->setInterval(500);
            connect(idleCheck_, &QTimer::timeout, this, [this] { quitIfNoWindow(); });
        }
        if (!idleCheck_->isActive())
            idleCheck_->start();
        return;
    }
    platform::guard(QStringLiteral("App.CancelClose"), [this] { Quit(0); });
}

bool App::endingWhenIdle() const { return idleCheck_ && idleCheck_->isActive(); }

// Work the program started that is still going without a window to show it.
bool App::workGoing() const
{
    if (Concat::AnyAlive() || platform::ToolRunner::runningCount() > 0 || ImportNZB::hasWaitingFiles())
        return true;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // A run window still there follows its run (a closed one that
        // only waited has deleted itself).
        if (qobject_cast<ToolRunWindow*>(w))
            return true;
        if (auto* m = qobject_cast<Mover*>(w); m && m->running())
            return true;
        if (auto* d = qobject_cast<Decoder*>(w); d && (!d->ThreadFlag || d->CallQueueFileDone))
            return true;
        if (auto* i = qobject_cast<ImportNZB*>(w); i && i->running())
            return true;
    }
    return false;
}

void App::Event_OpenDocuments(const QStringList& paths)
{
    for (const QString& path : paths)
        Event_OpenDocument(path);
    if (quitting_)
        return;
    // The user started the program and must see it: a copy that waits with
    // no window for its work to end (or whose documents opened none) shows
    // the window a start shows.
    if (userWindows().isEmpty() && !startFailed_)
        platform::guard(QStringLiteral("App.OpenDocument"), [] { Welcome::instance()->show(); });
    // A window is back: the end that waited for the work is called off, and
    // the close of the last window is judged again when it comes.
    if (idleCheck_ && !userWindows().isEmpty())
        idleCheck_->stop();
    bringToFront();
}

void App::takeHandOvers(platform::SingleInstance& single)
{
    // Once the quit has begun, or after a start that failed, documents
    // handed over would never be opened: the later start is told so, waits
    // for this copy to end and then runs by itself.
    handOvers_ = &single;
    single.setAccepting([this] { return !quitting_ && !startFailed_; });
    connect(&single, &platform::SingleInstance::documentsReceived, this,
            [this](const QStringList& handed) { Event_OpenDocuments(handed); });
}

void App::bringToFront()
{
    QWidget* w = lastFront_ && lastFront_->isVisible() ? lastFront_.data() : nullptr;
    if (!w) {
        const QList<QPointer<QWidget>> open = userWindows();
        if (!open.isEmpty())
            w = open.front();
    }
    if (!w)
        return;
    if (w->isMinimized())
        w->showNormal();
    w->raise();
    w->activateWindow();
}

// ---------------------------------------------------------------------------
// Decoders

namespace {

void openDecoderWindow(qint64 id)
{
    auto* d = new Decoder();
    d->ID = id;
    d->Init();
    d->show();
    std::lock_guard<std::mutex> lock(Code::DecodersLock);
    Code::Decoders.push_back(d);
}

}  // namespace

void App::OpenDecoders()
{
    try {
        db::Database conn;
        if (!conn.open(Code::fGlobalDB)) {
            platform::Dialogs::message(QStringLiteral("Can't open Quorvane-64.sqlite database file."));
            return;
        }
        // A failed query ends here; an empty table still empties the list.
        db::Rows rows;
        try {
            rows = conn.query(QStringLiteral("Select * from Decoders Order by ID"));
        } catch (const db::Error&) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(Code::DecodersLock);
            Code::Decoders.clear();
        }
        for (const db::Row& row : rows) {
            const qint64 id = row.integer(QStringLiteral("ID"));
            if (Decoder* open = openDecoderFor(id)) {
                std::lock_guard<std::mutex> lock(Code::DecodersLock);
                Code::Decoders.push_back(open);
            } else {
                openDecoderWindow(id);
            }
        }
    } catch (...) {
        platform::Dialogs::message(QStringLiteral("An error occurred in App.OpenDecoders"));
    }
}

void App::ReOpenDecoders()
{
    try {
        db::Database conn;
        if (!conn.open(Code::fGlobalDB)) {
            platform::Dialogs::message(QStringLiteral("Can't open Quorvane-64.sqlite database file."));
            return;
        }
        {
            std::lock_guard<std::mutex> lock(Code::DecodersLock);
            Code::Decoders.clear();
        }
        for (const db::Row& row : conn.query(QStringLiteral("Select * from Decoders Order by ID"))) {
            const qint64 id = row.integer(QStringLiteral("ID"));
            if (!openDecoderFor(id))
                openDecoderWindow(id);
        }
    } catch (...) {
        platform::Dialogs::message(QStringLiteral("An error occurred in App.ReOpenDecoders"));
    }
}

void App::CheckDecoders()
{
    try {
        db::Database conn;
        if (!conn.open(Code::fGlobalDB))
            platform::Dialogs::message(QStringLiteral("App.CheckDecoders can't open Quorvane-64.sqlite database file."));
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle().left(7).compare(QStringLiteral("Decoder"), Qt::CaseInsensitive) == 0)
                return;
        OpenDecoders();
        Decoder* first = nullptr;
        {
            std::lock_guard<std::mutex> lock(Code::DecodersLock);
            if (Code::Decoders.empty())
                throw std::runtime_error("no decoder");
            first = Code::Decoders.front();
        }
        if (first)
            first->pbStart_Action();
    } catch (...) {
        platform::Dialogs::message(QStringLiteral("An error occurred in App.CheckDecoders"));
    }
}

void App::mNewDecoder_Action()
{
    db::Database conn;
    if (!conn.open(Code::fGlobalDB)) {
        platform::Dialogs::message(QStringLiteral("Can't open Quorvane-64.sqlite database file."));
        return;
    }
    conn.exec(QStringLiteral("INSERT INTO Decoders (Top, Left, Height, Width) VALUES (200, 50, 75, 356)"));
    const qint64 id = conn.lastInsertId();
    const db::Row row = conn.first(QStringLiteral("Select * from Decoders Where ID=?"), {id});
    if (row.columnCount() > 0)
        openDecoderWindow(row.integer(QStringLiteral("ID")));
}

void App::mDeleteDecoder_Action()
{
    db::Database conn;
    if (!conn.open(Code::fGlobalDB))
        platform::Dialogs::message(QStringLiteral("Can't open Quorvane-64.sqlite database file."));
    const qint64 id = Code::TopDecoderID;
    if (id == 1) {
        platform::Dialogs::message(QStringLiteral("Sorry, you can't delete Decoder 1."));
        return;
    }
    if (Decoder* d = openDecoderFor(id))
        d->close();
    if (conn.isOpen()) {
        db::Transaction t(conn);
        conn.exec(QStringLiteral("Delete From Decoders where ID=?"), {id});
        t.commit();
    }
    Decoder* last = nullptr;
    {
        std::lock_guard<std::mutex> lock(Code::DecodersLock);
        for (auto it = Code::Decoders.rbegin(); it != Code::Decoders.rend() && !last; ++it)
            if ((*it)->ID != id && (*it)->hasStartButton())
                last = *it;
    }
    if (last) {
        last->show();
        last->raise();
        last->activateWindow();
        Code::TopDecoderID = last->ID;
    }
}
