/*
 * Shows a job's files in a list and, one second after Init, starts a single MoveThread that moves
 * each file into the destination folder. The worker copies Path, Files and JobID when it is made
 * and hands every list change to the main thread as a queued call, which is dropped if the window
 * is gone by then. At the end it writes the job's State as "Done" or "Problem" and, when the Move
 * Job Manager is open, shows it on that job's row. Closing hides the window, and deletion waits
 * for the worker's finished signal.
 */
#include "postprocess/move/Mover.h"

#include "core/Code.h"
#include "core/DebugLog.h"
#include "core/MainThreadMessage.h"
#include "platform/FileMove.h"
#include "platform/Fonts.h"
#include "platform/Guard.h"
#include "postprocess/move/MoveJob.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QTimer>
#include <QTreeWidget>

#include <cerrno>

namespace {

// Design size of the form; bodyResized keeps the list's margins from it. Example: a body of
// 800x300 gives a list of 760x266, since the margins are 40 and 34.
constexpr int kFormWidth = 640;
constexpr int kFormHeight = 222;

// The end of a run as the Move Job Manager shows it: the job's row, found
// by its ID, becomes the selected row and shows the state.
void showInManager(const QString& jobID, const QString& state)
{
    // A job whose row has gone from the manager meanwhile matches no row, so nothing changes.
    if (!Code::MoveJobOpen || !MoveJob::isOpen())
        return;
    MoveJob* manager = MoveJob::existing();
    for (int i = 0; i < manager->JobList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = manager->JobList->topLevelItem(i);
        if (MoveJob::rowID(row) == jobID) {
            manager->JobList->setCurrentItem(row);
            row->setText(1, state);
            return;
        }
    }
}

void setStatus(Mover& m, int row, const QString& status)
{
    // topLevelItem gives null for a row outside the list, so such a row is skipped.
    if (QTreeWidgetItem* item = m.List->topLevelItem(row))
        item->setText(1, status);
}

}  // namespace

Mover::Mover()
{
    setWindowTitle(QStringLiteral("File Mover"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    setContentSize(kFormWidth, kFormHeight, true);
    body()->setMinimumSize(64, 64);

    List = new QTreeWidget(body());
    List->setRootIsDecorated(false);
    List->setItemsExpandable(false);
    List->setUniformRowHeights(true);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    List->setColumnCount(2);
    List->header()->setSectionResizeMode(QHeaderView::Interactive);
    List->header()->setStretchLastSection(false);
    QFont font = platform::Fonts::system(12);
    List->setFont(font);
    List->setGeometry(20, 14, 600, 188);

    List->setHeaderLabels({QStringLiteral("Filename"), QStringLiteral("Status")});
    List->setColumnWidth(0, 512);
    List->setColumnWidth(1, 70);
    List->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    List->headerItem()->setTextAlignment(1, Qt::AlignCenter);

    tStart = new QTimer(this);
    // Single-shot, so the run starts once, one second after Init arms it.
    tStart->setInterval(1000);
    tStart->setSingleShot(true);
    connect(tStart, &QTimer::timeout, this,
            [this] { platform::guard(QStringLiteral("Mover.tStart.Action"), [this] { tStart_Action(); }); });
    // On quit the worker is stopped and waited for, so it ends before the window does.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &Mover::stopRun);
}

Mover::~Mover() { stopRun(); }

// When the application goes while a run is on, the run stops at a safe
// point (no file half-moved) and leaves its job "Running", which the next
// start sets back to "Waiting".
void Mover::stopRun()
{
    if (thread_ && thread_->isRunning()) {
        thread_->stop = true;
        // Blocks the main thread until the worker returns; stop is read between files and handed
        // to moveInto.
        thread_->wait();
    }
}

void Mover::bodyResized(const QSize& size)
{
    List->setGeometry(20, 14, size.width() - (kFormWidth - 600), size.height() - (kFormHeight - 188));
}

void Mover::Init()
{
    for (const QString& file : Files) {
        auto* row = new QTreeWidgetItem(QStringList{QFileInfo(file).fileName(), QStringLiteral("Waiting")});
        row->setTextAlignment(1, Qt::AlignCenter);
        List->addTopLevelItem(row);
    }
    if (List->topLevelItemCount() > 0)
        List->setCurrentItem(List->topLevelItem(0));
    tStart->start();
}

void Mover::tStart_Action()
{
    tStart->stop();
    // A later timeout, or closeEvent calling this after the run began, does nothing.
    if (thread_)
        return;  // one run in the window's life
    thread_ = new MoveThread(this);
    // The worker is a child of the window. A closed window is deleted only here, after the worker
    // has ended.
    connect(thread_, &QThread::finished, this, [this] {
        if (closed_)
            deleteLater();
    });
    thread_->start();
}

bool Mover::running() const { return thread_ && thread_->isRunning(); }

void Mover::closeEvent(QCloseEvent* event)
{
    // A run that is due starts now rather than leave its job "Running".
    if (tStart->isActive())
        tStart_Action();
    event->accept();
    // closed_ tells the finished handler to delete the window.
    if (running())
        closed_ = true;  // hidden now, deleted when the worker has ended
    else
        deleteLater();
}

MoveThread::MoveThread(Mover* window)
    : QThread(window), w(window), path_(window->Path), files_(window->Files), jobID_(window->JobID)
{
}

void MoveThread::toWindow(std::function<void(Mover&)> change)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QPointer<Mover> target = w;
    // Queued to the application object, so the changes run on the main thread in the order they
    // were posted.
    QMetaObject::invokeMethod(
        app,
        [target, change = std::move(change)] {
            if (target)
                platform::guard(QStringLiteral("Mover.List"), [&] { change(*target); });
        },
        Qt::QueuedConnection);
}

void MoveThread::run()
{
    try {
        Run();
    } catch (...) {
        Code::WriteDebug(QStringLiteral("MoveThread.Run"), QStringLiteral("Unknown error."));
    }
    // The connection is closed on the thread that opened it.
    db.close();
}

void MoveThread::Run()
{
    // A failure is only reported, and the moves still go on.
    if (!db.open(Code::fGlobalDB))
        Code::MessageOnMainThread(QStringLiteral("Can't open Quorvane-64.sqlite database file."));
    toWindow([](Mover& m) { m.List->setEnabled(false); });
    QString result = QStringLiteral("Done");
    for (int i = 0; i < files_.size(); ++i) {
        if (stop)
            return;
        toWindow([i](Mover& m) {
            setStatus(m, i, QStringLiteral("Moving"));
            if (QTreeWidgetItem* item = m.List->topLevelItem(i))
                m.List->setCurrentItem(item);
        });
        const QString& file = files_.at(i);
        int code = 0;
        // A file that is no longer there keeps code 0 and counts as Moved.
        if (QFileInfo::exists(file))
            code = platform::FileMove::moveInto(file, path_, &stop);
        // A cancelled move ends the run without JobDone, so the job's State is not written.
        if (stop && code == ECANCELED)
            return;
        const QString text = QString::number(code);
        QString status = QStringLiteral("Moved");
        // Once any file fails, result stays "Problem". Example: codes 0, 5, 0 show Moved, Error 5,
        // Moved, and the job becomes "Problem". A code whose digits contain "1303" still counts as
        // Moved.
        if (code != 0 && !text.contains(QLatin1String("1303"))) {
            status = QStringLiteral("Error ") + text;
            result = QStringLiteral("Problem");
        }
        toWindow([i, status](Mover& m) { setStatus(m, i, status); });
    }
    toWindow([](Mover& m) { m.List->setEnabled(true); });
    // Reached only when the loop runs to its end, because every stop returns early.
    JobDone(jobID_, result);
}

void MoveThread::JobDone(const QString& jobID, const QString& state)
{
    try {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [jobID, state] {
                    platform::guard(QStringLiteral("MoveThread.JobDone"), [&] { showInManager(jobID, state); });
                },
                Qt::QueuedConnection);
        // A numeric ID is bound as an integer, and any other ID as text.
        bool numeric = false;
        const qint64 id = jobID.toLongLong(&numeric);
        db::Transaction transaction(db);
        db.exec(QStringLiteral("Update MoveJob Set State=? where ID=?"),
                {state, numeric ? QVariant(id) : QVariant(jobID)});
        transaction.commit();
    } catch (...) {
        Code::WriteDebug(QStringLiteral("MoveThread.JobDone"), QStringLiteral("Unknown error."));
    }
}
