/*
 * Keeps move jobs in the MoveJob and MoveJobFiles tables and hands each job's files and folder to
 * a new Mover window once all of them are in the Downloads folder. The window lists the jobs and
 * edits the selected job's name and folder, with Save and Cancel. It also adds the Queue window's
 * selected files to the job and removes files from it. Event_Open loads the stored geometry and
 * the jobs, then runs a first CheckFiles; the minute timer may run the check again. TextLoading
 * and DoneLoading keep loads from counting as edits, and Disabled keeps LoadRecord from running
 * while the controls are off.
 */
#include "postprocess/move/MoveJob.h"

#include "app/Welcome.h"
#include "config/settings/EditFieldMenu.h"
#include "core/Code.h"
#include "core/TextUtils.h"
#include "platform/DropControls.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/EscapeKey.h"
#include "platform/FileMove.h"
#include "platform/Fonts.h"
#include "platform/Guard.h"
#include "postprocess/jobs/JobLists.h"
#include "postprocess/move/Mover.h"
#include "queue/Queue.h"
#include "queue/QueueList.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

namespace {

// The form's design size. Every rectangle in placed_ is given against it and shifted by how far
// the body differs from it.
constexpr int kFormWidth = 640;
constexpr int kFormHeight = 480;
// The smallest body, also passed along when the stored geometry is corrected.
constexpr int kMinWidth = 600;
constexpr int kMinHeight = 440;

const QString kCantOpen = QStringLiteral("Can't open Quorvane-64.sqlite database file.");

// The widths of a list's visible columns as "w0,w1", and back. A text that
// does not read as widths leaves the columns as they are.
QString columnWidths(const QTreeWidget* list)
{
    QStringList parts;
    for (int c = 0; c < list->columnCount() - 1; ++c)
        parts << QString::number(list->columnWidth(c));
    return parts.join(QLatin1Char(','));
}

// Applies widths in order, up to the visible columns, and ignores extra parts. A part that is not
// a whole number, or is negative, is skipped, so "161,x" sets only the first column.
void setColumnWidths(QTreeWidget* list, const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    for (int c = 0; c < parts.size() && c < list->columnCount() - 1; ++c) {
        bool ok = false;
        const int width = parts.at(c).trimmed().toInt(&ok);
        if (ok && width >= 0)
            list->setColumnWidth(c, width);
    }
}

// Stored geometry comes back as 64-bit, and a value past int's range is pinned to INT_MAX or
// INT_MIN rather than wrapping.
int clampToInt(qint64 v)
{
    return static_cast<int>(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The ID kept in a hidden cell, as the number statements bind.
qint64 idValue(const QString& text) { return text.trimmed().toLongLong(); }

// All eight push buttons, listed once so auto-default and the font can be set on all of them
// together.
QList<QPushButton*> pushButtons(MoveJob* w)
{
    return {w->pbCancel, w->pbCopyFiles,   w->pbDelete,      w->pbDeleteFiles,
            w->pbHelp,   w->pbMakeNew,     w->pbSaveChanges, w->pbSelectDownloads};
}

}  // namespace

MoveJob::MoveJob()
{
    setWindowTitle(QStringLiteral("Move Job Manager"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    setContentSize(kFormWidth, kFormHeight, true);
    body()->setMinimumSize(kMinWidth, kMinHeight);
    setMaximumSize(32000, 32000);

    QWidget* b = body();
    QFont font = platform::Fonts::system(12);
    b->setFont(font);
    QFont bold = font;
    bold.setBold(true);

    // Two visible columns plus the hidden ID column. Single selection makes the first selected row
    // in jobListIndex the only one.
    JobList = jobs::makeIdList(b, {QStringLiteral("Name"), QStringLiteral("State")});
    JobList->setSelectionMode(QAbstractItemView::SingleSelection);
    efName = new QLineEdit(b);
    efFolder = new QPlainTextEdit(b);
    efFolder->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    efFolder->setAttribute(Qt::WA_MacShowFocusRect, false);
    pbSelectDownloads = new QPushButton(QStringLiteral("Select Folder"), b);
    pbMakeNew = new QPushButton(QStringLiteral("Make New Job"), b);
    pbDelete = new QPushButton(QStringLiteral("Delete Job"), b);
    pbCancel = new QPushButton(QStringLiteral("Cancel"), b);
    pbSaveChanges = new QPushButton(QStringLiteral("Save"), b);
    FilesList = jobs::makeIdList(b, {QStringLiteral("File")});
    // Several files can be selected at once, so the files Delete button can remove many in one
    // transaction.
    FilesList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    pbCopyFiles = new QPushButton(QStringLiteral("Copy From Queue"), b);
    pbDeleteFiles = new QPushButton(QStringLiteral("Delete"), b);
    pbDeleteFiles->setToolTip(QStringLiteral("Delete the selected files from the job."));
    pbHelp = new QPushButton(QStringLiteral("Help"), b);
    pbHelp->setFont(bold);
    pbCancel->setEnabled(false);
    pbSaveChanges->setEnabled(false);
    for (QPushButton* p : pushButtons(this))
        p->setAutoDefault(false);
    for (QTreeWidget* list : {JobList, FilesList}) {
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        list->setItemsExpandable(false);
        list->setUniformRowHeights(true);
        list->header()->setSectionResizeMode(QHeaderView::Interactive);
        list->header()->setStretchLastSection(false);
    }
    platform::cancelOnEscape(this, pbCancel);

    StaticText2 = new QLabel(QStringLiteral("Move Jobs:"), b);
    StaticText2->setFont(bold);
    Label1 = new QLabel(QStringLiteral("Name:"), b);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StaticText1 = new QLabel(QStringLiteral("Folder:"), b);
    StaticText1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StaticText3 = new QLabel(QStringLiteral("Files in Move Job Selected Above:"), b);
    StaticText3->setFont(bold);

    // Each control's rectangle on the 640 by 480 form, followed by its four edge locks, which
    // layoutControls reads. FilesList locks all four, so it grows with the window in both
    // directions.
    placed_ = {
        {JobList, QRect(20, 33, 232, 234), true, true, false, false},
        {efName, QRect(317, 33, 303, 20), true, true, true, false},
        {efFolder, QRect(316, 61, 304, 101), true, true, true, false},
        {pbSelectDownloads, QRect(317, 174, 303, 24), true, true, true, false},
        {pbMakeNew, QRect(317, 213, 108, 24), true, true, false, false},
        {pbDelete, QRect(317, 245, 108, 24), true, true, false, false},
        {pbCancel, QRect(565, 216, 55, 24), false, true, true, false},
        {pbSaveChanges, QRect(565, 250, 55, 24), false, true, true, false},
        {FilesList, QRect(20, 303, 600, 132), true, true, true, true},
        {pbCopyFiles, QRect(20, 447, 130, 24), true, false, false, true},
        {pbDeleteFiles, QRect(162, 447, 69, 24), true, false, false, true},
        {pbHelp, QRect(512, 447, 108, 24), false, false, true, true},
        {StaticText2, QRect(20, 13, 100, 16), true, true, false, false},
        {Label1, QRect(264, 34, 48, 16), true, true, false, false},
        {StaticText1, QRect(264, 61, 48, 16), true, true, false, false},
        {StaticText3, QRect(20, 284, 276, 16), true, true, false, false},
    };
    // Places the controls for the current body at once; bodyResized places them again on each
    // resize.
    layoutControls();

    // Runs each slot inside platform::guard under a place name such as "pbHelp.Action", which is
    // built from the Latin-1 text given.
    auto handler = [this](const char* place, void (MoveJob::*fn)()) {
        return [this, place, fn] { platform::guard(QString::fromLatin1(place), [this, fn] { (this->*fn)(); }); };
    };
    connect(JobList, &QTreeWidget::itemSelectionChanged, this, handler("JobList.Change", &MoveJob::JobList_Change));
    connect(efName, &QLineEdit::textChanged, this, handler("efName.TextChange", &MoveJob::efName_TextChange));
    connect(efFolder, &QPlainTextEdit::textChanged, this, handler("efFolder.TextChange", &MoveJob::efFolder_TextChange));
    connect(pbSelectDownloads, &QPushButton::clicked, this,
            handler("pbSelectDownloads.Action", &MoveJob::pbSelectDownloads_Action));
    connect(pbMakeNew, &QPushButton::clicked, this, handler("pbMakeNew.Action", &MoveJob::pbMakeNew_Action));
    connect(pbDelete, &QPushButton::clicked, this, handler("pbDelete.Action", &MoveJob::pbDelete_Action));
    connect(pbCancel, &QPushButton::clicked, this, handler("pbCancel.Action", &MoveJob::pbCancel_Action));
    connect(pbSaveChanges, &QPushButton::clicked, this, handler("pbSaveChanges.Action", &MoveJob::pbSaveChanges_Action));
    connect(pbCopyFiles, &QPushButton::clicked, this, handler("pbCopyFiles.Action", &MoveJob::pbCopyFiles_Action));
    connect(pbDeleteFiles, &QPushButton::clicked, this, handler("pbDeleteFiles.Action", &MoveJob::pbDeleteFiles_Action));
    connect(pbHelp, &QPushButton::clicked, this, handler("pbHelp.Action", &MoveJob::pbHelp_Action));

    // Cut, Copy and Paste wherever the menu is asked for; they act on the
    // two fields only.
    auto* menu = new EditFieldMenu(this);
    menu->attach(efName);
    menu->attach(efFolder);

    tCheck = new QTimer(this);
    // The start check repeats once a minute, measured in milliseconds.
    tCheck->setInterval(60000);
    connect(tCheck, &QTimer::timeout, this, handler("tCheck.Action", &MoveJob::tCheck_Action));

    // Opening comes after all controls, the menu and the timer exist, because it lays the controls
    // out, fills JobList and starts tCheck.
    platform::guard(QStringLiteral("MoveJob.Open"), [this] { Event_Open(); });
    show();
}

MoveJob::~MoveJob()
{
    // A window reopened before this closed one was deleted keeps the flag.
    if (MoveJob::existing() == this || !MoveJob::isOpen())
        Code::MoveJobOpen = false;
}

// Finds a control's entry in placed_. A control missing from the table throws std::logic_error, so
// AdjustForMac may name only controls that are listed there.
MoveJob::Placed& MoveJob::placed(QWidget* w)
{
    for (Placed& p : placed_)
        if (p.w == w)
            return p;
    throw std::logic_error("control not placed");
}

// A body 100 pixels wider than the form gives dw = 100, and each control's rectangle is moved or
// stretched by that according to the edges it has locked.
void MoveJob::layoutControls()
{
    const int dw = body()->width() - kFormWidth;
    const int dh = body()->height() - kFormHeight;
    using E = platform::EdgeLocks;
    for (const Placed& p : placed_) {
        const int edges = (p.left ? E::Left : 0) | (p.top ? E::Top : 0) | (p.right ? E::Right : 0)
                          | (p.bottom ? E::Bottom : 0);
        p.w->setGeometry(E::place(p.form, edges, dw, dh));
    }
}

// Does nothing before placed_ is filled. After closed_ is set, resizes are no longer saved, so the
// save made in Event_Close is the last one.
void MoveJob::bodyResized(const QSize&)
{
    if (placed_.empty())
        return;
    layoutControls();
    if (!closed_)
        platform::guard(QStringLiteral("MoveJob.Resized"), [this] { SaveSize(); });
}

void MoveJob::Event_Open()
{
    // A failed open is reported, but the window still opens; every step below that tests isOpen is
    // then skipped.
    if (!db.open(Code::fGlobalDB))
        platform::Dialogs::message(kCantOpen);
    // Adjusts the form rectangles before the stored geometry is applied, so the resize lays out
    // the adjusted rectangles.
    AdjustForMac();
    // Stays false while rows are added below, so JobList_Change loads nothing during the fill.
    DoneLoading = false;

    // Stored geometry; without a stored row the window keeps its form.
    int top = 90, left = 90, height = kFormHeight, width = kFormWidth;
    // Stay unset when there is no stored row or the read fails, so the list columns keep the
    // default widths set below.
    std::optional<QString> cols, cols2;
    if (db.isOpen()) {
        try {
            // Only the first settings row is read, and a read error leaves every default in place.
            const db::Row row = db.first(QStringLiteral("Select * from Settings_MoveJob"));
            if (row.columnCount() > 0) {
                top = clampToInt(row.integer(QStringLiteral("Top")));
                left = clampToInt(row.integer(QStringLiteral("Left")));
                height = clampToInt(row.integer(QStringLiteral("Height")));
                width = clampToInt(row.integer(QStringLiteral("Width")));
                cols = row.text(QStringLiteral("Cols"));
                cols2 = row.text(QStringLiteral("Cols2"));
            }
        } catch (const db::Error&) {
        }
    }
    // The stored rectangle passes through correctedGeometry, together with the 600 by 440 minimum,
    // before it is applied.
    setGeometry(platform::correctedGeometry(left, top, width, height, QSize(kMinWidth, kMinHeight)));

    JobList->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    JobList->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    // Defaults come first, so a stored text with one bad part leaves that column at its default
    // width.
    JobList->setColumnWidth(0, 161);
    JobList->setColumnWidth(1, 50);
    if (cols)
        setColumnWidths(JobList, *cols);
    FilesList->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    FilesList->setColumnWidth(0, 541);
    if (cols2)
        setColumnWidths(FilesList, *cols2);

    if (db.isOpen()) {
        for (const db::Row& r : db.query(QStringLiteral("Select * From MoveJob")))
            addJobRow(r.text(QStringLiteral("Name")), r.text(QStringLiteral("State")), r.text(QStringLiteral("ID")));
    }
    // No job is chosen after the fill, so the fields and files list stay empty until the user
    // picks one.
    JobList->clearSelection();
    JobList->setCurrentItem(nullptr);

    // DoneLoading turns on before the check so that selection changes count again. EnableScreen
    // follows whether or not the check ran.
    tCheck->start();
    Code::MoveJobOpen = true;
    DoneLoading = true;
    DisableScreen();
    if (db.isOpen())
        platform::guard(QStringLiteral("MoveJob.CheckFiles"), [this] { CheckFiles(); });
    EnableScreen();
}

void MoveJob::closeEvent(QCloseEvent* event)
{
    // Event_Close saves the size before closed_ is set; after that, resizes no longer save.
    platform::guard(QStringLiteral("MoveJob.Close"), [this] { Event_Close(); });
    closed_ = true;
    QWidget::closeEvent(event);
}

void MoveJob::Event_Close()
{
    Code::MoveJobOpen = false;
    SaveSize();
}

void MoveJob::AdjustForMac()
{
    for (QPushButton* p : {pbCancel, pbSaveChanges}) {
        Placed& pl = placed(p);
        // The same three buttons move down by 3, Copy by 7 to the left and Help by 7 to the right,
        // while FilesList grows by 7. Each button then gets an 11-point system font and keeps its
        // own boldness.
        pl.form.setLeft(pl.form.left() - 10);  // keeps the right edge: 10 wider
    }
    placed(pbCopyFiles).form.translate(-7, 3);
    placed(pbDeleteFiles).form.translate(0, 3);
    placed(pbHelp).form.translate(7, 3);
    placed(FilesList).form.setHeight(placed(FilesList).form.height() + 7);
    for (QPushButton* p : pushButtons(this)) {
        QFont f = platform::Fonts::system(11, p->font().bold());
        p->setFont(f);
    }
    layoutControls();
}

void MoveJob::SaveSize()
{
    const QRect g = geometry();
    // A window whose top or height is under 1 is not saved.
    if (g.top() < 1 || g.height() < 1)
        return;
    db::Transaction transaction(db);
    // The statement has no where clause, so every settings row gets the geometry; with no row at
    // all, nothing is stored.
    db.exec(QStringLiteral("Update Settings_MoveJob Set Top=?, Left=?, Height=?, Width=?, Cols=?, Cols2=?"),
            {g.top(), g.left(), g.height(), g.width(), columnWidths(JobList), columnWidths(FilesList)});
    transaction.commit();
}

void MoveJob::DisableScreen()
{
    // Set first, so that a selection made while the controls are off loads files but leaves the
    // fields alone. JobList, Cancel and Save are not in this set.
    Disabled = true;
    for (QWidget* w : {static_cast<QWidget*>(efFolder), static_cast<QWidget*>(efName),
                       static_cast<QWidget*>(pbCopyFiles), static_cast<QWidget*>(pbDelete),
                       static_cast<QWidget*>(pbDeleteFiles), static_cast<QWidget*>(pbMakeNew),
                       static_cast<QWidget*>(pbSelectDownloads)})
        w->setEnabled(false);
}

void MoveJob::EnableScreen()
{
    // Turns every listed control on, whatever it was before. For example, the fields come on even
    // when no job is chosen.
    for (QWidget* w : {static_cast<QWidget*>(efFolder), static_cast<QWidget*>(efName),
                       static_cast<QWidget*>(pbCopyFiles), static_cast<QWidget*>(pbDelete),
                       static_cast<QWidget*>(pbDeleteFiles), static_cast<QWidget*>(pbMakeNew),
                       static_cast<QWidget*>(pbSelectDownloads)})
        w->setEnabled(true);
    Disabled = false;
}

QString MoveJob::rowID(const QTreeWidgetItem* row)
{
    // A null row, or one not in a list, gives an empty string, which idValue reads as 0. Otherwise
    // the ID is read from the last column of the row's own list.
    if (!row || !row->treeWidget())
        return QString();
    return row->text(row->treeWidget()->columnCount() - 1);
}

int MoveJob::jobListIndex() const
{
    const QList<QTreeWidgetItem*> rows = JobList->selectedItems();
    // Returns -1 when nothing is selected.
    return rows.isEmpty() ? -1 : JobList->indexOfTopLevelItem(rows.constFirst());
}

void MoveJob::addJobRow(const QString& name, const QString& state, const QString& id)
{
    auto* row = new QTreeWidgetItem(QStringList{name, state, id});
    // Centres the state cell to match its header.
    row->setTextAlignment(1, Qt::AlignCenter);
    JobList->addTopLevelItem(row);
}

// ---- The start check ----

void MoveJob::CheckFiles()
{
    // Goes through every row from top to bottom. A waiting job (matched without regard to case) is
    // started as soon as all its files are present, so one pass can open several Mover windows.
    for (int i = 0; i < JobList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = JobList->topLevelItem(i);
        if (row->text(1).compare(QLatin1String("Waiting"), Qt::CaseInsensitive) != 0)
            continue;
        const QString id = rowID(row);

        // Each file name is joined to the Downloads folder. When childPath gives nothing for a
        // name, it counts as missing, just like a file that does not exist.
        const db::Rows files = db.query(QStringLiteral("Select * from MoveJobFiles where MoveJobID=?"), {idValue(id)});
        if (files.empty())
            continue;  // a job without files never starts
        // Throws only once a waiting job that has files is reached; jobs without files pass even
        // when no Downloads folder is set.
        if (Code::fDownloads.isEmpty())
            throw std::runtime_error("no Downloads folder");
        bool ready = true;
        for (const db::Row& f : files) {
            const std::optional<QString> file =
                platform::FileMove::childPath(Code::fDownloads.get(), f.text(QStringLiteral("Name")));
            if (!file || !QFileInfo::exists(*file)) {
                ready = false;
                break;
            }
        }
        if (!ready)
            continue;

        // Marked Running in both the list and the table before the folder is read. A failed read
        // of the job row below leaves it Running, and a bad folder turns it to Problem.
        row->setText(1, QStringLiteral("Running"));
        {
            db::Transaction transaction(db);
            db.exec(QStringLiteral("Update MoveJob Set State='Running' where ID=?"), {idValue(id)});
            transaction.commit();
        }

        db::Row job;
        try {
            job = db.first(QStringLiteral("Select Path from MoveJob where ID=?"), {idValue(id)});
        } catch (const db::Error&) {
            continue;
        }
        if (job.columnCount() == 0)
            continue;
        const QString path = job.text(QStringLiteral("Path"));
        // The folder must be a non-empty absolute path to an existing directory with no NUL in it.
        // For example, "jobs/out" is relative, so the job is set to Problem.
        if (path.isEmpty() || path.contains(QChar(0)) || !QDir::isAbsolutePath(path) || !QFileInfo(path).isDir()) {
            row->setText(1, QStringLiteral("Problem"));
            db::Transaction transaction(db);
            db.exec(QStringLiteral("Update MoveJob Set State='Problem' where ID=?"), {idValue(id)});
            transaction.commit();
            continue;
        }

        auto* mover = new Mover();
        // The files are read again rather than reused from the first pass. Path is cleaned, so
        // "/a/b/../c/" becomes "/a/c".
        mover->Path = QDir::cleanPath(path);
        for (const db::Row& f : db.query(QStringLiteral("Select * from MoveJobFiles where MoveJobID=?"), {idValue(id)})) {
            // A name that cannot be a file of the Downloads folder stays
            // out of the run; the first pass refused such a job anyway.
            if (const std::optional<QString> file =
                    platform::FileMove::childPath(Code::fDownloads.get(), f.text(QStringLiteral("Name"))))
                mover->Files << *file;
        }
        mover->show();
        mover->JobID = id;
        mover->setWindowTitle(QStringLiteral("Move Job - ") + row->text(0));
        // Init comes last, after the window is shown and its files, folder, job ID and title are
        // all set.
        mover->Init();
    }
}

void MoveJob::tCheck_Action()
{
    // The minute tick runs the check only while pbSaveChanges is enabled; otherwise it does
    // nothing.
    if (pbSaveChanges->isEnabled())
        CheckFiles();
}

// ---- Editing ----

void MoveJob::JobList_Change()
{
    // Ignored while Event_Open fills the list. A cleared selection, as after a delete, leaves the
    // fields as they are.
    if (!DoneLoading)
        return;
    const int index = jobListIndex();
    if (index < 0)
        return;
    LoadFiles(idValue(rowID(JobList->topLevelItem(index))));
    // While the screen is disabled, the files still load but the fields keep their text.
    if (!Disabled)
        LoadRecord();
}

void MoveJob::LoadRecord()
{
    // Stops efName's change handler from counting this load as an edit.
    TextLoading = true;
    const int index = jobListIndex();
    if (index < 0) {
        efName->clear();
        efFolder->clear();
        efName->setEnabled(false);
        efFolder->setEnabled(false);
    } else {
        QString name, path;
        try {
            const db::Row r = db.first(QStringLiteral("Select * from MoveJob where ID=?"),
                                       {idValue(rowID(JobList->topLevelItem(index)))});
            // A missing row loads empty fields, which are still enabled.
            if (r.columnCount() > 0) {
                name = r.text(QStringLiteral("Name"));
                path = r.text(QStringLiteral("Path"));
            }
        } catch (const db::Error&) {
            // The flag is cleared before the error goes on, so later typing still counts as an
            // edit.
            TextLoading = false;
            throw;
        }
        efName->setText(name);
        efFolder->setPlainText(path);
        efName->setEnabled(true);
        efFolder->setEnabled(true);
    }
    // Set after the fields are filled, because efFolder's handler tests DoneLoading rather than
    // TextLoading and turns Save and Cancel on during the load.
    pbSaveChanges->setEnabled(false);
    pbCancel->setEnabled(false);
    pbMakeNew->setEnabled(true);
    TextLoading = false;
}

void MoveJob::LoadFiles(qint64 jobID)
{
    // Replaces the list with the job's file rows in the order the query returns them, each with
    // its MoveJobFiles ID hidden in the last column. An ID with no rows gives an empty list.
    FilesList->clear();
    for (const db::Row& r : db.query(QStringLiteral("Select * From MoveJobFiles where MoveJobID=?"), {jobID}))
        FilesList->addTopLevelItem(
            new QTreeWidgetItem(QStringList{r.text(QStringLiteral("Name")), r.text(QStringLiteral("ID"))}));
}

void MoveJob::efName_TextChange()
{
    if (TextLoading)
        return;
    // A typed name also turns Make New off until Save or Cancel; a folder edit leaves Make New
    // alone.
    pbSaveChanges->setEnabled(true);
    pbCancel->setEnabled(true);
    pbMakeNew->setEnabled(false);
}

void MoveJob::efFolder_TextChange()
{
    // Because it tests DoneLoading, loads made by LoadRecord, SelectFolder and the delete also
    // enable Save and Cancel here.
    if (!DoneLoading)
        return;
    pbCancel->setEnabled(true);
    pbSaveChanges->setEnabled(true);
}

void MoveJob::pbSelectDownloads_Action() { SelectFolder(); }

void MoveJob::SelectFolder()
{
    const QString folder = platform::Dialogs::chooseFolder(QString(), QString(), QStringLiteral("Select"));
    // A cancelled dialog, which gives an empty result, changes nothing.
    if (folder.isEmpty())
        return;
    efFolder->setPlainText(folder);
    const int index = jobListIndex();
    if (index < 0)
        return;  // no job to keep it for; the field shows it until a job is chosen
    db::Transaction transaction(db);
    // Stored for the selected job at once, without Save, although the field's change has already
    // turned Save and Cancel on.
    db.exec(QStringLiteral("Update MoveJob Set Path=? where ID=?"),
            {efFolder->toPlainText(), idValue(rowID(JobList->topLevelItem(index)))});
    transaction.commit();
}

void MoveJob::pbMakeNew_Action()
{
    qint64 id = 0;
    {
        db::Transaction transaction(db);
        // A failed begin, insert or commit returns with no row added. Otherwise the new row
        // carries the ID that lastInsertId gave.
        if (!transaction.ok()
            || !db.exec(QStringLiteral("Insert into MoveJob (Name, State) values (?, ?)"),
                        {QStringLiteral("New Job"), QStringLiteral("Waiting")}))
            return;
        id = db.lastInsertId();
        if (!transaction.commit())
            return;  // no new job to show
    }
    addJobRow(QStringLiteral("New Job"), QStringLiteral("Waiting"), QString::number(id));
    // Choosing the new row goes through JobList_Change, which loads its empty files list.
    JobList->setCurrentItem(JobList->topLevelItem(JobList->topLevelItemCount() - 1));
    pbSaveChanges->setEnabled(false);
}

void MoveJob::pbSaveChanges_Action()
{
    const QString name = efName->text();
    if (name.isEmpty()) {
        platform::Dialogs::message(QStringLiteral("Please enter a name for the job."));
        efName->setFocus();
        return;
    }
    // A name holding a character that BadSQLChar reports is refused, and the message names that
    // character.
    const QString bad = Code::BadSQLChar(name);
    if (!bad.isEmpty()) {
        platform::Dialogs::message(QStringLiteral("Sorry, the name can not contain a ") + bad +
                                   QStringLiteral(". Please remove it."));
        efName->setFocus();
        return;
    }
    const QString folder = efFolder->toPlainText();
    // An empty folder only draws a warning; the save still goes on.
    if (folder.isEmpty())
        platform::Dialogs::message(QStringLiteral("This will work better if you select a folder."));

    const int index = jobListIndex();
    if (index < 0)
        return;  // no job to write to: the edit stays pending
    QTreeWidgetItem* row = JobList->topLevelItem(index);
    {
        db::Transaction transaction(db);
        // Name and folder are written in one statement, and the list shows the new name only after
        // the commit succeeds.
        if (!db.exec(QStringLiteral("Update MoveJob Set Name=?, Path=? where ID=?"), {name, folder, idValue(rowID(row))})
            || !transaction.commit())
            return;  // not saved: Save stays on
    }
    row->setText(0, name);
    pbSaveChanges->setEnabled(false);
    pbCancel->setEnabled(false);
    pbMakeNew->setEnabled(true);
}

void MoveJob::pbCancel_Action() { LoadRecord(); }

void MoveJob::pbDelete_Action()
{
    if (JobList->topLevelItemCount() == 0) {
        platform::Dialogs::message(QStringLiteral("There are no jobs to delete."));
        return;
    }
    const int index = jobListIndex();
    if (index < 0) {
        platform::Dialogs::message(QStringLiteral("Please click on a job first."));
        return;
    }
    const qint64 id = idValue(rowID(JobList->topLevelItem(index)));
    {
        db::Transaction transaction(db);
        // The files go first and then the job, all in one transaction, so a failure at either step
        // keeps both.
        if (!db.exec(QStringLiteral("Delete from MoveJobFiles where MoveJobID=?"), {id})
            || !db.exec(QStringLiteral("Delete from MoveJob where ID=?"), {id}) || !transaction.commit())
            return;  // the job stays, in the table and in the list
    }
    // No row is chosen before the row goes, so that the list does not
    // choose its neighbour.
    JobList->setCurrentItem(nullptr);
    JobList->clearSelection();
    // takeTopLevelItem removes the row from the list, and delete frees it.
    delete JobList->takeTopLevelItem(index);
    FilesList->clear();
    if (JobList->topLevelItemCount() == 0) {
        // efFolder's handler still fires on its clear, so Save and Cancel are turned off after the
        // fields are emptied.
        TextLoading = true;  // an emptied name is no edit
        efName->clear();
        efFolder->clear();
        TextLoading = false;
        pbSaveChanges->setEnabled(false);
        pbCancel->setEnabled(false);
        pbMakeNew->setEnabled(true);
    }
}

void MoveJob::pbCopyFiles_Action()
{
    Queue* queue = Queue::instance();
    if (!queue->isVisible())
        queue->show();
    QueueList* list = queue->List;
    // The Queue window is shown first. The refusals then come in this order: no rows, no
    // selection, no jobs, no chosen job.
    if (list->rowCount() == 0) {
        platform::Dialogs::message(QStringLiteral("You must load some files into the Queue first."));
        return;
    }
    if (list->selectedItems().isEmpty()) {
        platform::Dialogs::message(QStringLiteral("You must select one or more files on the Queue window first."));
        return;
    }
    if (JobList->topLevelItemCount() == 0) {
        platform::Dialogs::message(QStringLiteral("You must create a Move Job first."));
        return;
    }
    const int index = jobListIndex();
    if (index < 0) {
        platform::Dialogs::message(QStringLiteral("You must select a Move Job to add these files to."));
        return;
    }
    const qint64 jobID = idValue(rowID(JobList->topLevelItem(index)));
    for (int i = 0; i < list->rowCount(); ++i) {
        if (!list->isSelected(i))
            continue;
        const QString name = list->cell(i, 0);
        const qint64 fileID = idValue(list->cell(i, QueueList::kFileID));
        // A file already in any move job, matched by its NZBFiles ID, is named in a message and
        // skipped. Each other file is inserted in a transaction of its own.
        const db::Row found = db.first(QStringLiteral("Select * from MoveJobFiles where NZBFilesID=?"), {fileID});
        if (found.columnCount() > 0) {
            platform::Dialogs::message(QStringLiteral("File already present in a job manager: ") + name);
            continue;
        }
        db::Transaction transaction(db);
        db.exec(QStringLiteral("Insert into MoveJobFiles (MoveJobID, Name, NZBFilesID) values (?, ?, ?)"),
                {jobID, name, fileID});
        transaction.commit();
    }
    // The files list is reloaded even when every file was skipped.
    LoadFiles(jobID);
}

void MoveJob::pbDeleteFiles_Action()
{
    QList<QTreeWidgetItem*> rows;
    // Rows are gathered first, so that removing them later cannot shift the indexes this loop
    // reads.
    for (int i = 0; i < FilesList->topLevelItemCount(); ++i)
        if (FilesList->topLevelItem(i)->isSelected())
            rows << FilesList->topLevelItem(i);
    if (rows.isEmpty()) {
        platform::Dialogs::message(QStringLiteral("Please select one or more files to delete first."));
        return;
    }
    {
        db::Transaction transaction(db);
        for (QTreeWidgetItem* row : rows)
            if (!db.exec(QStringLiteral("Delete From MoveJobFiles where ID=?"), {idValue(rowID(row))}))
                return;  // rolled back: the list keeps every row
        if (!transaction.commit())
            return;
    }
    // Deleting an item also takes it out of FilesList; this happens only after the commit
    // succeeds.
    for (QTreeWidgetItem* row : rows)
        delete row;
}

void MoveJob::pbHelp_Action() { platform::Desktop::openUrl(MakerPage(QStringLiteral("/help/movejobs.html?source=Quorvane"))); }

// ---- Contextual menu ----

bool MoveJob::ConstructContextualMenu(QMenu* menu, int, int) { return EditFieldMenu::Construct(menu); }

bool MoveJob::efName_ContextualMenuAction(const QString& item)
{
    // Each field's menu action goes to EditFieldMenu together with that field.
    return EditFieldMenu::ContextualMenuAction(efName, item);
}

bool MoveJob::efFolder_ContextualMenuAction(const QString& item)
{
    return EditFieldMenu::ContextualMenuAction(efFolder, item);
}
