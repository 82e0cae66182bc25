#include "postprocess/rar/Rar.h"

#include "app/App.h"
#include "core/Code.h"
#include "core/DebugLog.h"
#include "core/TextUtils.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/ToolRunner.h"
#include "postprocess/jobs/RarJob.h"
#include "postprocess/rar/AfterRAR.h"
#include "postprocess/rar/Placement.h"
#include "postprocess/rar/RarNotes.h"
#include "postprocess/rar/RarProblemMac.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

using namespace toolrun;
namespace fs = std::filesystem;

namespace {

ToolRunWindow::Gate g_gate{Code::RarJobRunning, Code::csRar};

const QString kDamaged = QStringLiteral("Archive damaged or incomplete.");

// The folder unrar extracts into: "Extracted_Files" beside the archive.
QString extractedFolder(const QString& archive)
{
    return QDir(QFileInfo(archive).absolutePath()).filePath(QStringLiteral("Extracted_Files"));
}

// What a resumed run takes from its record: the removal of the volumes was
// allowed.
const QString kMayDelete = QStringLiteral("DoDelete");

using Placement::fsPath;
using Placement::qPath;

// The folder a run works in, beside "Extracted_Files": unrar writes into
// its folder "files", and the note beside that folder, out of unrar's
// reach, shows the folder to be this program's. A folder of that name
// without the note is someone else's and is never cleared.
QString stagingRoot(const QString& archive)
{
    QString name = QFileInfo(archive).fileName();
    // Within the limit of a name's length.
    if (QFile::encodeName(name).size() > 200)
        name = QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex());
    return QFileInfo(archive).absolutePath() + QStringLiteral("/.unfinished-") + name;
}

const char* const kStagingNote = "staging-note";
const QByteArray kStagingNoteText = QByteArrayLiteral(
    "Quorvane-64 extracts an archive here and moves the files into \"Extracted_Files\".\n");

bool ownStaging(const fs::path& root)
{
    std::error_code ec;
    if (fs::symlink_status(root, ec).type() != fs::file_type::directory)
        return false;
    const fs::path note = root / kStagingNote;
    if (fs::symlink_status(note, ec).type() != fs::file_type::regular)
        return false;
    QFile f(qPath(note));
    return f.open(QIODevice::ReadOnly) && f.read(kStagingNoteText.size() + 1) == kStagingNoteText;
}

// Written once the verdict is in, as the files start to move into
// "Extracted_Files": from then on the staging folder may hold the only copy
// of some of them.
const char* const kPlacingNote = "placing-note";

// Removes a staging folder this program made; false when it is someone
// else's or could not be removed whole. The note goes last, so a folder
// left in part is still known as this program's.
bool removeStaging(const fs::path& root)
{
    std::error_code ec;
    if (fs::symlink_status(root, ec).type() == fs::file_type::not_found)
        return true;
    if (!ownStaging(root))
        return false;
    for (const fs::directory_entry& entry : fs::directory_iterator(root, ec)) {
        if (entry.path().filename() == kStagingNote)
            continue;
        std::error_code e;
        fs::remove_all(entry.path(), e);
        if (e)
            return false;
    }
    if (ec)
        return false;
    fs::remove(root / kStagingNote, ec);
    return fs::remove(root, ec) && !ec;
}

// A fresh staging folder, with its note; false when something that is not
// this program's stands at its place or the folder could not be made.
bool makeStaging(const fs::path& root, const fs::path& files)
{
    if (!removeStaging(root))
        return false;
    std::error_code ec;
    if (!fs::create_directory(root, ec) || ec)
        return false;
    QFile note(qPath(root / kStagingNote));
    const bool noted = note.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        && note.write(kStagingNoteText) == kStagingNoteText.size() && note.flush();
    note.close();
    if (!noted || !fs::create_directory(files, ec) || ec) {
        fs::remove(root / kStagingNote, ec);
        fs::remove(files, ec);
        fs::remove(root, ec);
        return false;
    }
    return true;
}

QTreeWidget* oneColumnList(QWidget* parent)
{
    auto* list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setColumnCount(1);
    list->setHeaderLabels({QString()});
    list->header()->setSectionResizeMode(QHeaderView::Interactive);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
}

void addRow(QTreeWidget* list, const QString& text)
{
    auto* item = new QTreeWidgetItem(list, {text});
    list->setCurrentItem(item);
}

}  // namespace

Rar::Rar()
    : ToolRunWindow({.window = QStringLiteral("Rar"), .toolName = QStringLiteral("unrar"), .app = &Code::fRarApp,
                     .missingLog = QStringLiteral("unrar does not exist. Path = "),
                     .progressText = QStringLiteral("RAR extraction in progress..."), .gate = &g_gate,
                     .notice = []() -> ToolProblem* { return RarProblemMac::instance(); },
                     .launchTakesNewFile = true},
                    QSize(640, 232))
{
    body()->setMinimumSize(450, 140);
    tRar = poll;

    pbHelp->setGeometry(6, 9, 69, 22);
    pbStart->setGeometry(87, 9, 69, 22);
    pbSelectFile->setGeometry(523, 9, 111, 22);

    List = oneColumnList(body());
    List->setGeometry(2, 40, 315, 145);
    List2 = oneColumnList(body());
    List2->setGeometry(325, 40, 313, 145);

    Bar->setGeometry(5, 196, 627, 12);
    stStatus->setGeometry(5, 212, 628, 18);

    setTabOrder(pbHelp, pbStart);
    setTabOrder(pbStart, pbSelectFile);
    setTabOrder(pbSelectFile, List);
    setTabOrder(List, List2);

    lockSharedControls();
    using E = platform::EdgeLocks;
    locks_.add(List, E::Left | E::Top | E::Bottom);
    locks_.add(List2, E::Left | E::Top | E::Right | E::Bottom);
    Event_Open();
}

Rar* Rar::newWindow() { return newRunWindow<Rar>(); }

Rar::~Rar() { stopComparison(); }

QString Rar::stagingFolder(const QString& archive) { return stagingRoot(archive) + QStringLiteral("/files"); }

void Rar::Resume(const Unfinished::Run& run)
{
    if (!QFileInfo(run.input).isFile()) {
        Code::WriteDebug(QStringLiteral("Rar.Resume"),
                         QStringLiteral("The archive is gone; its extraction is not taken up again: ") + run.input);
        const fs::path root = fsPath(stagingRoot(run.input));
        std::error_code ec;
        // Cut short while its files were moved in: what is left there is
        // whole, and with the archive gone it is their only copy.
        const bool placing = ownStaging(root)
            && fs::symlink_status(root / kPlacingNote, ec).type() == fs::file_type::regular;
        if (placing || !removeStaging(root))
            Code::WriteDebug(QStringLiteral("Rar.Resume"), QStringLiteral("Left as it is: ") + stagingRoot(run.input));
        Unfinished::Remove(run.id);
        return;
    }
    // As the queue starts a run, but without opening folders: nobody asked
    // for this one just now.
    Rar* w = newWindow();
    w->fInput = run.input;
    w->FixPath = 2;
    w->DoDelete = run.extra == kMayDelete;
    w->OpenDownloadsFolder = false;
    w->StartProcess();
}

void Rar::TakeOver(qint64 record)
{
    unfinishedId_ = record;
    recordRun(fInput);
}

void Rar::recordRun(const QString& archive)
{
    if (const qint64 id = Unfinished::Replace(unfinishedId_, Unfinished::kRar, archive, DoDelete ? kMayDelete : QString()))
        unfinishedId_ = id;
}

void Rar::closeEvent(QCloseEvent* event)
{
    // Closing a window that waits for its turn gives up the wait. The only
    // record such a window holds for itself is that of an extraction a
    // repair handed it (TakeOver), which goes with it. It stays when it is
    // a run's that goes on: the window's own run, followed to its end by the
    // closed window, or another window's on the same archive, whose record
    // the hand-over joined. A window that takes up a run from the record
    // holds none until its launch, so closing it while it waits leaves that
    // run on record for the next start. The quit keeps every record.
    if (waitingForTurn() && !runUnderWay() && !App::instance()->quitting())
        dropRecord();
    ToolRunWindow::closeEvent(event);
}

void Rar::dropRecord()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto holder = std::find_if(windows.begin(), windows.end(), [this](QWidget* w) {
        const auto* other = qobject_cast<Rar*>(w);
        return other && other != this && other->unfinishedId_ == unfinishedId_;
    });
    // The record left to another window is that window's run now: a job
    // this window's run was for, ended, must not take it off the record.
    if (holder == windows.end())
        Unfinished::Remove(unfinishedId_);
    else
        Unfinished::SetJob(unfinishedId_, qobject_cast<Rar*>(*holder)->Job);
    unfinishedId_ = 0;
}

void Rar::Event_Open()
{
    AdjustForMac();
    if (!db.open(Code::fGlobalDB)) {
        platform::Dialogs::message(QStringLiteral("Rar.Open can't open Quorvane-64.sqlite database file."));
        return;
    }
    restoreGeometry();
    List->setHeaderLabels({QStringLiteral("RAR Archive Files")});
    List->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    List2->setHeaderLabels({QStringLiteral("Files Extracted")});
    List2->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    opened_ = true;
}

void Rar::AdjustForMac() { buttonFonts(); }

void Rar::SaveSize() { saveGeometry(); }

// ---------------------------------------------------------------------------
// The run.

void Rar::clearForRun()
{
    // The previous run's removal ends here: its names are about to go.
    tDeleteFiles->stop();
    List->clear();
    List2->clear();
    stStatus->setToolTip(QString());
    extractedNames_.clear();
    wholeFiles_.clear();
    currentFile_.clear();
    List->repaint();
    List2->repaint();
    Done.clear();
}

void Rar::resetForRun()
{
    Delimiter = QStringLiteral("/");
    RarComment.clear();
}

void Rar::CallUnRarMac()
{
    const QString archive = FixPath == 1 ? Code::GetFixedPath(runInput_) : Code::GetFixedPath2(runInput_);
    const QString destination = extractedFolder(runInput_);
    if (!QFileInfo::exists(destination))
        QDir().mkdir(destination);
    // unrar leaves a file it is stopped on half-written: it writes into a
    // staging folder on the same file system, and the whole files are moved
    // in by a rename at the verdict. What an earlier attempt left there
    // goes first (its tool first of all).
    sh->close();
    wholeFiles_.clear();
    currentFile_.clear();
    // On record until the verdict, so that a run cut short by the end of
    // the program is taken up again at its next start.
    recordRun(runInput_);
    const QString staging = stagingFolder(runInput_);
    if (!makeStaging(fsPath(stagingRoot(runInput_)), fsPath(staging))) {
        // Never cleared unless it is this program's: the run does not
        // start.
        Code::WriteDebug(QStringLiteral("Rar.CallUnRarMac"),
                         QStringLiteral("Can't make the folder to extract into: ") + stagingRoot(runInput_));
        endWithoutResult();
        const QString root = stagingRoot(runInput_);
        const bool inTheWay = QFileInfo::exists(root) || QFileInfo(root).isSymLink();
        stStatus->setText(QStringLiteral("Nothing was extracted: ") + root
                          + (inTheWay ? QStringLiteral(" is in the way.") : QStringLiteral(" could not be made.")));
        stStatus->setToolTip(stStatus->text());
        return;
    }
    // Absolute paths: none of them can be taken for a switch. The trailing
    // "/" marks the last one as the folder to extract into.
    sh->execute(Code::fRarApp, {QStringLiteral("x"), QStringLiteral("-o+"), archive, staging + QLatin1Char('/')},
                fOutput);
}

QString Rar::stagedPath(const QString& path) const
{
    if (path.isEmpty())
        return QString();
    if (!path.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(path);
    const QString prefix = stagingFolder(runInput_) + QLatin1Char('/');
    return path.startsWith(prefix) ? QDir::cleanPath(path.mid(prefix.size())) : QString();
}

struct Rar::Comparison {
    Outcome outcome;
    fs::path staging, extracted;
    std::vector<Placement::Twin> twins;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
};

Placement::Keep Rar::keepFor(Outcome outcome) const
{
    // After "All OK" everything unrar wrote is whole. After errors only
    // the files it reported whole go in: unrar drops a broken file itself,
    // and one it could not finish must not stand under its name.
    return [this, outcome](const fs::path& relative) {
        return outcome == Outcome::Success || wholeFiles_.contains(qPath(relative.generic_string()));
    };
}

bool Rar::placeExtracted(Outcome outcome, const std::vector<Placement::Twin>& twins)
{
    const fs::path root = fsPath(stagingRoot(runInput_));
    const QString staging = stagingFolder(runInput_);
    const bool there = ownStaging(root) && QFileInfo(staging).isDir() && !QFileInfo(staging).isSymLink();
    if (outcome == Outcome::NothingExtracted) {
        if (there)
            removeStaging(root);
        return true;
    }
    if (!there) {
        // The verdict speaks of files that are not where unrar was told to
        // write them: nothing was placed.
        Code::WriteDebug(QStringLiteral("Rar.placeExtracted"), QStringLiteral("Gone before the verdict: ") + staging);
        return false;
    }
    QFile(qPath(root / kPlacingNote)).open(QIODevice::WriteOnly);
    const QString extracted = extractedFolder(runInput_);
    const bool placed = Placement::moveIn(fsPath(staging), fsPath(extracted), keepFor(outcome), twins);
    if (placed) {
        removeStaging(root);
    } else {
        Code::WriteDebug(QStringLiteral("Rar.placeExtracted"),
                         QStringLiteral("What could not be moved in is kept in ") + staging);
    }
    return placed;
}

void Rar::endWithoutResult()
{
    if (comparison_)
        return;  // the verdict is in; its files are being looked at
    // No verdict is to come. A run the program is quitting during stays on
    // record to be taken up again; any other (a stall) is not retried at
    // every start. Its staging folder goes with the archive's next run.
    if (!App::instance()->quitting())
        dropRecord();
    unfinishedId_ = 0;
    stStatus->setText(kDamaged);
    pbSelectFile->setEnabled(true);
    tRar->stop();
    if (Code::RarJobOpen && RarJob::isOpen())
        RarJob::existing()->RarWindowDone(QStringLiteral("Problem"), this);
    if (!closedByUser()) {
        platform::Desktop::beep();
        if (OpenDownloadsFolder)
            platform::Desktop::openFolder(Code::fDownloads.get());
    }
    Bar->setValue(100);
    endToolThenReleaseGate();
}

void Rar::handleLine(const QString& line)
{
    if (comparison_)
        return;  // after the verdict
    if (same(ParseMode, QStringLiteral("look for comments"))) {
        if (begins(line, QStringLiteral("Extracting "))) {
            ParseMode = QStringLiteral("extracting");
            if (RarComment.size() > 2 && !same(mid(RarComment, 2, 8), QStringLiteral("Creating"))) {
                auto* notes = new RarNotes();
                notes->show();
                notes->setComment(RarComment);
                RarComment.clear();
            }
        } else {
            RarComment += line + QChar(13);
        }
    }

    if (begins(line, QStringLiteral("Extracting from"))) {
        if (same(ParseMode, QStringLiteral("start"))) {
            ParseMode = QStringLiteral("look for comments");
            stStatus->setText(QStringLiteral("Extracting..."));
        }
        const qint64 at = Code::InstrRev(line, Delimiter);
        if (at > 0) {
            const QString name = mid(line, at + Delimiter.size(), 999);
            addRow(List, name);
            Done << name;
        }
    }

    if (begins(line, QStringLiteral("Extracting  "))) {
        const QString rest = mid(line, 13, 9999);
        const qsizetype gap = rest.indexOf(QLatin1String("   "));
        const QString path = gap >= 0 ? rest.left(gap) : QString();
        const qint64 at = Code::InstrRev(path, QStringLiteral("/"));
        const QString name = mid(path, at + 1, 999);
        currentFile_ = stagedPath(path);
        if (gap >= 0 && rest.mid(gap).trimmed().endsWith(QLatin1String("OK")))
            wholeFiles_.insert(currentFile_);
        // One row per name: a hash of the names shown stands in for a scan
        // of the list.
        const QString key = name.toCaseFolded();
        if (!extractedNames_.contains(key)) {
            extractedNames_.insert(key);
            addRow(List2, name);
        }
    } else if (begins(line, QStringLiteral("...")) && !currentFile_.isEmpty()
               && line.trimmed().endsWith(QLatin1String("OK"))) {
        // The end of a file that goes on from an earlier volume.
        wholeFiles_.insert(currentFile_);
    }
}

void Rar::lookForEnd()
{
    if (comparison_) {
        lookForComparison();
        return;
    }
    if (Lines.isEmpty())
        return;
    const QString& last = Lines.last();
    if (same(last, QStringLiteral("All OK")))
        finishRun(Outcome::Success);
    else if (begins(last, QStringLiteral("Total errors: ")))
        finishRun(Outcome::Damaged);
    else if (same(last, QStringLiteral("No files to extract")))
        finishRun(Outcome::NothingExtracted);
}

void Rar::finishRun(Outcome outcome)
{
    // A file that meets one of its size under its name replaces it only when
    // their bytes are the same: read on a worker thread, as they may be
    // large, while the poll goes on and the run is still under way.
    const QString staging = stagingFolder(runInput_);
    if (outcome != Outcome::NothingExtracted && QFileInfo(staging).isDir()) {
        auto c = std::make_shared<Comparison>();
        c->outcome = outcome;
        c->staging = fsPath(staging);
        c->extracted = fsPath(extractedFolder(runInput_));
        c->twins = Placement::twins(c->staging, c->extracted, keepFor(outcome));
        if (!c->twins.empty()) {
            comparison_ = c;
            comparer_ = std::thread([c] {
                Placement::compare(c->staging, c->extracted, c->twins, c->stop);
                c->done = true;
            });
            return;
        }
    }
    endRun(outcome, {});
}

void Rar::lookForComparison()
{
    if (App::instance()->quitting()) {
        // Nothing is moved during the quit: the run stays on record and is
        // taken up at the next start.
        stopComparison();
        tRar->stop();
        releaseGate();
        return;
    }
    if (!comparison_->done) {
        // The tool has given its verdict: neither the stall rule nor the
        // restart of a silent tool applies while its files are read.
        Deadline = platform::Clock::now().addSecs(60);
        return;
    }
    comparer_.join();
    const std::shared_ptr<Comparison> c = std::move(comparison_);
    endRun(c->outcome, c->twins);
}

void Rar::stopComparison()
{
    if (comparison_)
        comparison_->stop = true;
    if (comparer_.joinable())
        comparer_.join();
    comparison_.reset();
}

void Rar::endRun(Outcome outcome, const std::vector<Placement::Twin>& twins)
{
    // Before anyone is told: the job manager may start its next run at once.
    const bool placed = placeExtracted(outcome, twins);
    // A file left behind makes the run a problem, whatever unrar said: the
    // volumes stay.
    const bool success = outcome == Outcome::Success && placed;
    dropRecord();
    if (Code::RarJobOpen && RarJob::isOpen()) {
        RarJob::existing()->RarWindowDone(success ? QStringLiteral("Complete") : QStringLiteral("Problem"), this);
    } else {
        if (success) {
            stStatus->setText(QStringLiteral("Extraction complete."));
            const QString extracted = extractedFolder(runInput_);
            if (QFileInfo(extracted).isDir()) {
                platform::Desktop::openFolder(extracted);
                // Only volumes lying in the Downloads folder are looked
                // for there, so only a run on an archive in that folder
                // removes anything.
                if (!same(Code::DeleteWhenDone, QStringLiteral("off")) && DoDelete && inDownloadsFolder(runInput_) && !closedInRun_)
                    tDeleteFiles->start();
            }
        }
        if (OpenDownloadsFolder)
            platform::Desktop::openFolder(Code::fDownloads.get());
    }
    if (outcome == Outcome::NothingExtracted)
        stStatus->setText(QStringLiteral("Something went wrong."));
    else if (outcome == Outcome::Damaged)
        stStatus->setText(kDamaged);
    if (!placed) {
        const QString staging = stagingFolder(runInput_);
        const QString kept = QFileInfo(staging).isDir()
            ? QStringLiteral("Some files could not be moved into \"Extracted_Files\". They are kept in ") + staging
            : QStringLiteral("The extracted files are missing from ") + staging;
        stStatus->setText(outcome == Outcome::Damaged ? kDamaged + QLatin1Char(' ') + kept : kept);
        stStatus->setToolTip(stStatus->text());
    }
    releaseGate();
    pbSelectFile->setEnabled(true);
    tRar->stop();
    Bar->setValue(100);

    if (db.isOpen()) {
        try {
            const db::Row row = db.first(QStringLiteral("Select Future6 From Settings"));
            if (row.columnCount() > 0 && !same(row.text(QStringLiteral("Future6")), QStringLiteral("n"))) {
                AfterRAR* advice = AfterRAR::instance();
                advice->show();
                advice->raise();
            }
        } catch (const db::Error&) {
            // No advice without the setting.
        }
    }
    platform::Desktop::beep();
}

// ---------------------------------------------------------------------------
// Removal of the archive's volumes.

void Rar::DeleteRarsWhenDone()
{
    if (!inDownloadsFolder(runInput_))
        return;
    for (const QString& name : Done) {
        const QString path = inDownloads(name);
        if (!path.isEmpty())
            DeleteTheFile(path);
    }
}

void Rar::tDeleteFiles_Action()
{
    Code::WriteDebug(QStringLiteral("Rar.tDeleteFiles"), QStringLiteral("Executing..."));
    DeleteRarsWhenDone();
    for (const QString& name : Done)
        if (!inDownloads(name).isEmpty())
            return;
    tDeleteFiles->stop();
    Code::WriteDebug(QStringLiteral("Rar.tDeleteFiles"), QStringLiteral("All Rar files deleted."));
}
