/*
 * A job manager window for one kind of job: the names of its tables, settings row and help page
 * all follow from the kind given in its ManagerForm. The upper list shows the kind's jobs, each a
 * Queue file stored with state Waiting, and the lower list shows the files stored for the job
 * selected above. A one-minute timer, each opening and each taken result call CheckFiles, which
 * starts one waiting job whose files all stand in Downloads, stores it as Running and ties the
 * run's window to the job in RunTies. takeResult then stores a run's verdict as the state of the
 * job it is matched to. Each button's change runs in one transaction, which is rolled back with a
 * message when any step fails.
 */
#include "postprocess/jobs/JobManager.h"

#include "core/Code.h"
#include "core/DebugLog.h"
#include "download/window/Downloader.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Fonts.h"
#include "platform/Guard.h"
#include "postprocess/ToolRunWindow.h"
#include "postprocess/Unfinished.h"
#include "queue/Queue.h"
#include "queue/QueueList.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace jobs {
namespace {

// The form's design size, against which every widget below is placed; the body is never made
// smaller than the minimum.
constexpr int kFormWidth = 593;
constexpr int kFormHeight = 339;
constexpr int kMinWidth = 350;
constexpr int kMinHeight = 287;

const QString kCantOpen = QStringLiteral("Can't open Quorvane-64.sqlite database file.");
const QString kCantRead = QStringLiteral("The job tables of the Quorvane-64.sqlite database file could not be read.");
const QString kCantWrite = QStringLiteral("The change could not be saved in the Quorvane-64.sqlite database file.");

const QString kWaiting = QStringLiteral("Waiting");
const QString kRunning = QStringLiteral("Running");

// States are compared without regard to case, so a stored "running" counts as kRunning.
bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

void message(const QString& text) { platform::Dialogs::message(text); }

}  // namespace

// Every name comes from the kind. For "Par" the title is "Par Job Manager", the tables are ParJob
// and ParJobFiles, the job column is ParJobID, the settings table is Settings_ParJob and the help
// page is help/parjob.html.
ManagerForm::ManagerForm(const QString& kind, const Layout& layout, std::atomic<bool>* openFlag, RunTies* ties)
    : title(kind + QStringLiteral(" Job Manager")), kind(kind), jobTable(kind + QStringLiteral("Job")),
      filesTable(kind + QStringLiteral("JobFiles")), jobColumn(kind + QStringLiteral("JobID")),
      settingsTable(QStringLiteral("Settings_") + kind + QStringLiteral("Job")),
      helpPage(QStringLiteral("help/") + kind.toLower() + QStringLiteral("job.html")), layout(layout), openFlag(openFlag),
      ties(ties)
{
}

JobManager::JobManager(const ManagerForm& form)
    : platform::Window(Document, true), form_(form), locks_(QSize(kFormWidth, kFormHeight))
{
    setWindowTitle(form_.title);
    setContentSize(kFormWidth, kFormHeight, true);
    body()->setMinimumSize(kMinWidth, kMinHeight);
    body()->setMaximumSize(32000, 32000);
    QFont small = platform::Fonts::system(12);
    body()->setFont(small);
    QFont bold = small;
    bold.setBold(true);

    using E = platform::EdgeLocks;
    // Each widget is placed at its design position and registered with the edges it keeps its
    // distance to; bodyResized applies these locks when the body changes size.
    auto put = [this](QWidget* w, int x, int y, int width, int height, int edges) {
        w->setGeometry(x, y, width, height);
        locks_.add(w, edges);
    };
    auto button = [&](const QString& caption, int x, int y, int width, int edges) {
        auto* b = new QPushButton(caption, body());
        put(b, x, y, width, form_.layout.buttonHeight, edges);
        return b;
    };

    JobList = makeIdList(body(), {form_.kind + QStringLiteral(" File"), QStringLiteral("State")});
    put(JobList, 20, form_.layout.jobListTop, 553, 88, E::Left | E::Top | E::Right);
    JobList->setSelectionMode(QAbstractItemView::SingleSelection);
    pbCopyJob = button(QStringLiteral("Copy From Queue"), 20, form_.layout.jobButtonsTop, 130, E::Left | E::Top);
    pbDeleteJob = button(QStringLiteral("Delete"), 162, form_.layout.jobButtonsTop, 69, E::Left | E::Top);
    pbDeleteJob->setToolTip(QStringLiteral("Delete %1 Job.").arg(form_.kind));
    FilesList = makeIdList(body(), {QStringLiteral("File")});
    put(FilesList, 20, form_.layout.filesListTop, 550, 114, E::Left | E::Top | E::Right | E::Bottom);
    FilesList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    pbCopyFiles = button(QStringLiteral("Copy From Queue"), 20, 303, 130, E::Left | E::Bottom);
    pbDeleteFiles = button(QStringLiteral("Delete"), 162, 303, 69, E::Left | E::Bottom);
    pbDeleteFiles->setToolTip(QStringLiteral("Delete the selected files from the job."));
    pbHelp = button(QStringLiteral("Help"), 504, 303, 69, E::Right | E::Bottom);
    pbHelp->setFont(bold);
    StaticText1 = new QLabel(form_.kind + QStringLiteral(" Jobs:"), body());
    put(StaticText1, 22, 11, form_.layout.label1Width, 16, E::Left | E::Top);
    StaticText1->setFont(bold);
    StaticText2 = new QLabel(QStringLiteral("Files in %1 Job Selected Above:").arg(form_.kind), body());
    put(StaticText2, 22, form_.layout.label2Top, 276, 16, E::Left | E::Top);
    StaticText2->setFont(bold);

    for (QTreeWidget* list : {JobList, FilesList}) {
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->header()->setStretchLastSection(false);
        list->header()->setSectionResizeMode(QHeaderView::Interactive);
    }

    tCheck = new QTimer(this);
    // The interval is in milliseconds, so CheckFiles runs once a minute while the timer runs.
    tCheck->setInterval(60000);

    // Each slot runs through platform::guard under a place named for its control, such as
    // "ParJob.JobList.Change" for kind "Par".
    auto guarded = [this](const QString& what, void (JobManager::*fn)()) {
        return [this, what, fn] { platform::guard(place(what), [this, fn] { (this->*fn)(); }); };
    };
    connect(JobList, &QTreeWidget::itemSelectionChanged, this, guarded("JobList.Change", &JobManager::JobList_Change));
    connect(pbCopyJob, &QPushButton::clicked, this, guarded("pbCopy" + form_.kind + ".Action", &JobManager::copyJob));
    connect(pbDeleteJob, &QPushButton::clicked, this, guarded("pbDelete" + form_.kind + ".Action", &JobManager::deleteJob));
    connect(pbCopyFiles, &QPushButton::clicked, this, guarded("pbCopyFiles.Action", &JobManager::pbCopyFiles_Action));
    connect(pbDeleteFiles, &QPushButton::clicked, this,
            guarded("pbDeleteFiles.Action", &JobManager::pbDeleteFiles_Action));
    connect(pbHelp, &QPushButton::clicked, this, guarded("pbHelp.Action", &JobManager::pbHelp_Action));
    connect(tCheck, &QTimer::timeout, this, guarded("tCheck.Action", &JobManager::tCheck_Action));
}

JobManager::~JobManager()
{
    // If the window is destroyed without Event_Close having run, the destructor still clears the
    // flag its owner reads to know whether a manager is open.
    if (!closed_)
        *form_.openFlag = false;
}

QString JobManager::place(const QString& what) const { return form_.kind + QStringLiteral("Job.") + what; }

// ---------------------------------------------------------------------------
// The frame: opening, the lists, geometry, closing.

void JobManager::Event_Open()
{
    if (!db.open(Code::fGlobalDB))
        message(kCantOpen);  // the window opens empty; its buttons find nothing to read
    AdjustForMac();
    // Until loading ends, JobList_Change ignores selection changes, so filling and clearing the
    // list loads no files.
    DoneLoading = false;

    // The menu bar's height is added to the stored height here and taken off again in SaveSize, so
    // the stored height leaves it out.
    const int extra = menuBar() ? menuBar()->sizeHint().height() : 0;
    QString cols, cols2;
    try {
        const db::Row row = db.first(QStringLiteral("Select * from ") + form_.settingsTable);
        if (row.columnCount() > 0) {
            qint64 top = row.integer(QStringLiteral("Top"));
            qint64 left = row.integer(QStringLiteral("Left"));
            qint64 height = row.integer(QStringLiteral("Height"));
            qint64 width = row.integer(QStringLiteral("Width"));
            // Stored values out of range are mended: a top of 0 becomes 70, a left of -5 becomes
            // 10 and a height of 100 becomes 287.
            if (top < 1)
                top = 70;
            if (left < 0)
                left = 10;
            height = std::clamp<qint64>(height, kMinHeight, 32000);
            width = std::clamp<qint64>(width, kMinWidth, 32000);
            top = std::min<qint64>(top, 32000);
            left = std::min<qint64>(left, 32000);
            setGeometry(static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
                        static_cast<int>(height) + extra);
            cols = row.text(QStringLiteral("Cols"));
            cols2 = row.text(QStringLiteral("Cols2"));
        }
    } catch (const db::Error&) {
        // No geometry row to read: the form's geometry stands.
    }

    JobList->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    JobList->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    // With no stored row the text is empty; it splits into one empty entry that is not a number,
    // so no width changes.
    setColumnWidths(JobList, cols);
    FilesList->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    setColumnWidths(FilesList, cols2);

    try {
        for (const db::Row& r : db.query(QStringLiteral("Select * From ") + form_.jobTable + QStringLiteral(" Order by ID")))
            addJobRow(r.text(QStringLiteral("Name")), r.text(QStringLiteral("State")),
                      QString::number(r.integer(QStringLiteral("ID"))));
    } catch (const db::Error&) {
        // No job table to read: the list stays empty.
    }
    // The window opens with no job selected.
    JobList->clearSelection();

    tCheck->start();
    // A job whose files already stand in Downloads is started at once, not after the first minute.
    platform::guard(place("CheckFiles"), [this] { CheckFiles(); });
    *form_.openFlag = true;
    DoneLoading = true;
    // SaveSize stores nothing before this point, so resizes made while the stored geometry is
    // being applied do not write it back.
    opened_ = true;
}

void JobManager::AdjustForMac() {}

QTreeWidgetItem* JobManager::addJobRow(const QString& name, const QString& state, const QString& id)
{
    auto* row = new QTreeWidgetItem(JobList, {name, state});
    row->setTextAlignment(1, Qt::AlignCenter);
    setRowID(row, id);
    lastAddedID_ = id;
    return row;
}

void JobManager::JobList_Change()
{
    if (!DoneLoading || JobList->topLevelItemCount() == 0)
        return;
    const int index = selectedIndex(JobList);
    // With no selection, as after takeResult or deleteJob clears it, the files list stays as it
    // was.
    if (index < 0)
        return;
    LoadFiles(rowID(JobList->topLevelItem(index)).toLongLong());
}

void JobManager::LoadFiles(qint64 jobID)
{
    FilesList->clear();
    try {
        const db::Rows rows = db.query(QStringLiteral("Select * From %1 where %2=? Order by ID")
                                           .arg(form_.filesTable, form_.jobColumn),
                                       {jobID});
        for (const db::Row& r : rows) {
            auto* row = new QTreeWidgetItem(FilesList, {r.text(QStringLiteral("Name"))});
            setRowID(row, QString::number(r.integer(QStringLiteral("ID"))));
        }
    } catch (const db::Error&) {
        // Nothing readable: the list stays empty.
    }
}

void JobManager::SaveSize()
{
    if (!opened_ || !db.isOpen())
        return;
    const int extra = menuBar() ? menuBar()->sizeHint().height() : 0;
    const QRect g = geometry();
    // The stored height leaves out the menu bar, which Event_Open adds back. A geometry with a top
    // under 1 or an empty height is not stored.
    const int height = g.height() - extra;
    if (g.top() < 1 || height < 1)
        return;
    db::Transaction t(db);
    if (!t.ok())
        return;
    // The update has no where clause, so it sets every row of the settings table.
    if (db.exec(QStringLiteral("Update %1 Set Top=?, Left=?, Height=?, Width=?, Cols=?, Cols2=?").arg(form_.settingsTable),
                {g.top(), g.left(), height, g.width(), columnWidths(JobList), columnWidths(FilesList)}))
        t.commit();
}

void JobManager::resizeEvent(QResizeEvent* event)
{
    platform::Window::resizeEvent(event);
    platform::guard(place("Resized"), [this] { SaveSize(); });
}

void JobManager::bodyResized(const QSize& size) { locks_.apply(size); }

void JobManager::Event_Close()
{
    *form_.openFlag = false;
    // This tells the destructor that the flag is already cleared.
    closed_ = true;
    tCheck->stop();
    SaveSize();
}

void JobManager::closeEvent(QCloseEvent* event)
{
    platform::guard(place("Close"), [this] { Event_Close(); });
    platform::Window::closeEvent(event);
}

void JobManager::pbHelp_Action() { platform::Desktop::openUrl(Code::QuorvaneHomePage + form_.helpPage); }

// ---------------------------------------------------------------------------
// Jobs and their files.

bool JobManager::queueSelection(QList<QPair<QString, QString>>& selected)
{
    Downloader* downloader = Downloader::instance();
    if (!downloader->isVisible())
        downloader->show();
    // An enabled Start button is taken to mean the Downloader is stopped; otherwise the press is
    // refused.
    if (!downloader->pbStart->isEnabled()) {
        message(QStringLiteral("You must stop the Downloader to use this button."));
        return false;
    }
    Queue* queue = Queue::instance();
    if (!queue->isVisible())
        queue->show();
    QueueList* list = queue->List;
    if (list->rowCount() == 0) {
        message(QStringLiteral("You must load some files into the Queue first."));
        return false;
    }
    // Each selected Queue row gives its name and the file ID from its kFileID column. The pairs
    // are appended to whatever selected already holds.
    for (int i = 0; i < list->rowCount(); ++i)
        if (list->isSelected(i))
            selected.append({list->cell(i, 0), list->cell(i, QueueList::kFileID)});
    if (selected.isEmpty()) {
        message(QStringLiteral("You must select one or more files on the Queue window first."));
        return false;
    }
    return true;
}

std::optional<bool> JobManager::alreadyInJobs(const QString& nzbFileID, bool filesToo)
{
    try {
        const qint64 id = nzbFileID.toLongLong();
        // Only this kind's tables are searched, by the Queue file's ID; any row found counts as
        // present.
        if (db.first(QStringLiteral("Select * from %1 where NZBFilesID=?").arg(form_.jobTable), {id}).columnCount() > 0)
            return true;
        if (filesToo
            && db.first(QStringLiteral("Select * from %1 where NZBFilesID=?").arg(form_.filesTable), {id}).columnCount()
                > 0)
            return true;
        return false;
    } catch (const db::Error&) {
        // The read error is shown here, so callers only have to stop on nullopt.
        message(db.isOpen() ? kCantRead : kCantOpen);
        return std::nullopt;
    }
}

// Shown once the failed change has been rolled back: the message box lets
// timers run, and a check must not find a transaction open.
void JobManager::showWriteFailure() { message(db.isOpen() ? kCantWrite : kCantOpen); }

void JobManager::copyJob()
{
    QList<QPair<QString, QString>> selected;
    if (!queueSelection(selected))
        return;
    if (selected.size() > 1) {
        message(QStringLiteral("Please create one %1 Job at a time.").arg(form_.kind));
        return;
    }
    const QString name = selected.first().first;
    const QString fileID = selected.first().second;
    const std::optional<bool> present = alreadyInJobs(fileID, false);
    if (!present)
        return;
    if (*present) {
        message(QStringLiteral("File already present in a job manager: ") + name);
    } else {
        db::Transaction t(db);
        qint64 jobID = 0;
        bool stored = t.ok()
            && db.exec(QStringLiteral("Insert into %1 (Name, State, NZBFilesID) values (?, ?, ?)").arg(form_.jobTable),
                       {name, kWaiting, fileID.toLongLong()});
        if (stored) {
            // The new ID is read inside the transaction, right after its insert and before the
            // commit.
            jobID = db.lastInsertId();
            stored = t.commit();
        }
        if (stored) {
            // addJobRow also makes this the row last added, which the selection below picks.
            addJobRow(name, kWaiting, QString::number(jobID));
        } else {
            t.rollback();
            showWriteFailure();
        }
    }
    // The row last added, when it is still listed; otherwise no row.
    if (QTreeWidgetItem* last = rowWithID(JobList, lastAddedID_)) {
        // Selecting the row emits itemSelectionChanged, so JobList_Change loads the job's files.
        // When the file was already present or the write failed, the job added earlier is the one
        // selected.
        JobList->clearSelection();
        last->setSelected(true);
        JobList->setCurrentItem(last);
    } else {
        JobList->clearSelection();
    }
}

void JobManager::deleteJob()
{
    const int index = selectedIndex(JobList);
    if (index < 0) {
        message(QStringLiteral("Please select a %1 Job first.").arg(form_.kind));
        return;
    }
    QTreeWidgetItem* row = JobList->topLevelItem(index);
    const QString id = rowID(row);
    // The job and its files go together or not at all.
    db::Transaction t(db);
    // Files are deleted before their job row. A failed step, or a transaction that cannot begin,
    // rolls back both.
    const bool deleted = t.ok()
        && db.exec(QStringLiteral("Delete From %1 where %2=?").arg(form_.filesTable, form_.jobColumn), {id.toLongLong()})
        && db.exec(QStringLiteral("Delete From %1 where ID=?").arg(form_.jobTable), {id.toLongLong()}) && t.commit();
    if (!deleted) {
        t.rollback();
        showWriteFailure();
        return;
    }
    // The job's run window, if any, keeps its tie but to job 0, so a later verdict reaches no job.
    form_.ties->jobDeleted(id.toLongLong());
    FilesList->clear();
    // Deleting the item takes it out of JobList.
    delete row;
    FilesList->clear();
    JobList->clearSelection();
}

void JobManager::pbCopyFiles_Action()
{
    QList<QPair<QString, QString>> selected;
    if (!queueSelection(selected))
        return;
    if (JobList->topLevelItemCount() == 0) {
        message(QStringLiteral("You must create a %1 Job first.").arg(form_.kind));
        return;
    }
    const int index = selectedIndex(JobList);
    if (index < 0) {
        message(QStringLiteral("You must select a %1 Job to add these files to.").arg(form_.kind));
        return;
    }
    // The job is taken now: a report that arrives while a message is shown
    // may change the list's selection.
    const qint64 jobID = rowID(JobList->topLevelItem(index)).toLongLong();

    QList<QPair<QString, QString>> accepted;
    for (const auto& file : selected) {
        const std::optional<bool> present = alreadyInJobs(file.second, true);
        // A read error ends the press before anything is written. Files already in a job are named
        // in a message and left out; the rest are added.
        if (!present)
            return;
        if (*present)
            message(QStringLiteral("File already present in a job manager: ") + file.first);
        else
            accepted.append(file);
    }
    if (!accepted.isEmpty()) {
        // All files of one press are added together, or none is.
        db::Transaction t(db);
        bool stored = t.ok();
        for (const auto& file : accepted) {
            if (!stored)
                break;
            stored = db.exec(QStringLiteral("Insert into %1 (%2, Name, NZBFilesID) values (?, ?, ?)")
                                 .arg(form_.filesTable, form_.jobColumn),
                             {jobID, file.first, file.second.toLongLong()});
        }
        // A failed insert or commit rolls back every insert of this press.
        if (!stored || !t.commit()) {
            t.rollback();
            showWriteFailure();
        }
    }
    // Reloads the job taken above, whether or not anything was stored.
    LoadFiles(jobID);
}

void JobManager::pbDeleteFiles_Action()
{
    if (selectedIndex(FilesList) < 0) {
        message(QStringLiteral("Please select one or more files to delete first."));
        return;
    }
    // Rows are collected before any is deleted, and deleted only after the commit, so the list
    // shows exactly the rows the table still holds.
    QList<QTreeWidgetItem*> rows;
    for (int i = 0; i < FilesList->topLevelItemCount(); ++i)
        if (FilesList->topLevelItem(i)->isSelected())
            rows << FilesList->topLevelItem(i);
    db::Transaction t(db);
    bool deleted = t.ok();
    for (QTreeWidgetItem* row : rows) {
        if (!deleted)
            break;
        deleted = db.exec(QStringLiteral("Delete From %1 where ID=?").arg(form_.filesTable), {rowID(row).toLongLong()});
    }
    if (!deleted || !t.commit()) {
        t.rollback();
        showWriteFailure();
        return;
    }
    qDeleteAll(rows);
}

// ---------------------------------------------------------------------------
// Starting jobs and taking their results.

void JobManager::tCheck_Action() { CheckFiles(); }

// Decides whether a run on record is left to its job list instead of being taken up from the
// record. The run's job text, such as "ParJob 12", must name ParJob or RarJob and a number;
// anything else, a missing job, or a job of that ID for another file leaves the run to the record.
// A database that cannot be read keeps it with the list. A job still Waiting or Running keeps it;
// a job in any other state has had its verdict, so the record is dropped.
bool JobListTakesUp(const Unfinished::Run& run)
{
    if (run.job.isEmpty())
        return false;
    const QStringList parts = run.job.split(QLatin1Char(' '));
    bool numeric = false;
    const qint64 id = parts.size() == 2 ? parts.at(1).toLongLong(&numeric) : 0;
    const QString table = parts.value(0);
    if (!numeric || (table != QLatin1String("ParJob") && table != QLatin1String("RarJob")))
        return false;
    // The function uses a connection of its own, so it needs no manager's connection.
    db::Database conn;
    db::Row job;
    try {
        if (!conn.open(Code::fGlobalDB))
            return true;  // nobody can tell: never twice
        job = conn.first(QStringLiteral("Select Name, State from %1 where ID=?").arg(table), {id});
    } catch (const db::Error&) {
        return true;
    }
    // A job of the same id but another file is a later job that took the
    // deleted one's id: the run's own job is gone.
    if (job.columnCount() == 0 || job.text(QStringLiteral("Name")) != QFileInfo(run.input).fileName())
        return false;
    // The job's Name is compared with the input's file name alone: for input "/x/a.rar" the Name
    // must be "a.rar".
    const QString state = job.text(QStringLiteral("State"));
    if (!same(state, kWaiting) && !same(state, kRunning)) {
        Unfinished::Remove(run.id);
        return true;
    }
    Code::WriteDebug(QStringLiteral("App.ResumeUnfinished"), QStringLiteral("Left to its job list: ") + run.input);
    return true;
}

void JobManager::CheckFiles()
{
    // Jobs are tried in list order; only Waiting jobs whose own file stands in Downloads go
    // further.
    for (int i = 0; i < JobList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = JobList->topLevelItem(i);
        if (!same(row->text(1), kWaiting))
            continue;
        const QString id = rowID(row);
        const QString ownName = row->text(0);
        if (!presentInDownloads(ownName))
            continue;
        db::Rows files;
        try {
            files = db.query(QStringLiteral("Select * from %1 where %2=? Order by ID").arg(form_.filesTable, form_.jobColumn),
                             {id.toLongLong()});
        } catch (const db::Error&) {
            continue;  // unreadable files: not ready
        }
        if (files.empty())
            continue;
        QStringList further;
        // The files are taken in ID order, and the walk stops at the first one missing from
        // Downloads.
        for (const db::Row& f : files) {
            const QString name = f.text(QStringLiteral("Name"));
            if (!presentInDownloads(name))
                break;
            further << Code::fDownloads.get() + QStringLiteral("/") + name;
        }
        // For a job of three files whose second is missing, further holds one path, not three, and
        // the job waits for a later check.
        if (further.size() != static_cast<qsizetype>(files.size()))
            continue;

        // Recorded before the run begins, so the list never shows a state
        // the table does not hold; a job whose state cannot be stored is
        // not started.
        if (!storeState(id, kRunning)) {
            Code::WriteDebug(place("CheckFiles"), QStringLiteral("Can't store the state of job ") + id);
            continue;
        }
        row->setText(1, kRunning);
        // The job text, such as "ParJob 12", goes with the run in the form JobListTakesUp reads
        // back.
        QObject* window = startRun(Code::fDownloads.get() + QStringLiteral("/") + ownName, further,
                                   form_.jobTable + QLatin1Char(' ') + id);
        // With no window there is no tie; any verdict is then matched by takeResult's search for a
        // running job.
        if (window)
            form_.ties->tie(window, id.toLongLong());
        // At most one job starts per call; the next one waits for the next timer tick or taken
        // result.
        return;
    }
}

bool JobManager::storeState(const QString& id, const QString& state)
{
    // Returns false when the transaction cannot begin, the update fails or the commit fails.
    db::Transaction t(db);
    return t.ok()
        && db.exec(QStringLiteral("Update %1 Set State=? where ID=?").arg(form_.jobTable), {state, id.toLongLong()})
        && t.commit();
}

QObject* JobManager::startToolRun(ToolRunWindow* window, const QString& ownFile, const QString& job)
{
    window->fInput = ownFile;
    window->Job = job;
    window->FixPath = 2;
    window->OpenDownloadsFolder = true;
    window->StartProcess();
    // The window is returned as the key under which CheckFiles ties the run to its job.
    return window;
}

void JobManager::takeResult(const QString& state, const QObject* reporter)
{
    QTreeWidgetItem* target = nullptr;
    const std::optional<qint64> tiedJob = form_.ties->jobOf(reporter);
    // A run this manager started is matched by its window, so its verdict reaches its own job even
    // when several jobs are Running.
    if (tiedJob) {
        // A run this manager started: its own job, if that is still listed.
        form_.ties->untie(reporter);
        // Job 0 means the job was deleted after the run started, so the verdict is dropped.
        if (*tiedJob != 0)
            target = rowWithID(JobList, QString::number(*tiedJob));
    } else {
        // Another window's run: the first running job that no window of
        // this manager is still working on (any running job when the
        // reporter is not known).
        for (int i = 0; i < JobList->topLevelItemCount() && !target; ++i) {
            QTreeWidgetItem* row = JobList->topLevelItem(i);
            // A Running job that still has a live tied window is skipped, because that window's
            // own verdict is still to come.
            if (same(row->text(1), kRunning)
                && (!reporter || !form_.ties->hasLiveWindow(rowID(row).toLongLong())))
                target = row;
        }
    }
    if (target) {
        // The list shows the new state only when it was stored.
        if (storeState(rowID(target), state))
            target->setText(1, state);
        else
            Code::WriteDebug(place("WindowDone"), QStringLiteral("Can't store the state of job ") + rowID(target));
        // Show the job's files, with no job left selected.
        JobList->clearSelection();
        // Selecting the row loads the job's files through JobList_Change. Clearing afterwards
        // leaves JobList_Change no selected row, so those files stay shown.
        target->setSelected(true);
        JobList->clearSelection();
    }
    // Another waiting job may be started at once.
    CheckFiles();
}

void JobManager::DisableScreen()
{
    // Only the four editing buttons are disabled; Help stays usable.
    for (QPushButton* b : {pbCopyJob, pbCopyFiles, pbDeleteFiles, pbDeleteJob})
        b->setEnabled(false);
}

void JobManager::EnableScreen()
{
    for (QPushButton* b : {pbCopyJob, pbCopyFiles, pbDeleteFiles, pbDeleteJob})
        b->setEnabled(true);
}

}  // namespace jobs
