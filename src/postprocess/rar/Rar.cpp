#include "postprocess/rar/Rar.h"

#include "app/App.h"
#include "core/Code.h"
#include "core/DebugLog.h"
#include "core/TextUtils.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/ToolRunner.h"
#include "postprocess/jobs/RarJob.h"
#include "postprocess/par/Par.h"
#include "postprocess/rar/AfterRAR.h"
#include "postprocess/rar/RarNotes.h"
#include "postprocess/rar/RarProblemMac.h"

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

#include <filesystem>
#include <functional>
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

fs::path fsPath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }
QString qPath(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.string())); }

bool present(const fs::path& path)
{
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

bool isRealDir(const fs::path& path)
{
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

bool isRegular(const fs::path& path)
{
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

// Two regular files with the same bytes: the one on disk is this archive's
// own file from an earlier extraction, and nothing is lost by replacing it.
bool sameContent(const fs::path& a, const fs::path& b)
{
    if (!isRegular(a) || !isRegular(b))
        return false;
    std::error_code ec1, ec2;
    if (fs::file_size(a, ec1) != fs::file_size(b, ec2) || ec1 || ec2)
        return false;
    QFile fa(qPath(a)), fb(qPath(b));
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kChunk = 1 << 20;
    while (!fa.atEnd()) {
        const QByteArray ca = fa.read(kChunk);
        if (ca.isEmpty() || ca != fb.read(kChunk))
            return false;
    }
    return fb.atEnd();
}

// "movie.mkv" -> "movie (1).mkv", the first number under which nothing
// stands in the folder and nothing waits in the staging folder to be moved
// in.
fs::path freeName(const fs::path& target, const fs::path& stagedTwin)
{
    const QString name = qPath(target.filename());
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const bool hasExtension = dot > 0 && !isRealDir(target);
    const QString stem = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const fs::path candidate = fsPath(stem + QStringLiteral(" (%1)").arg(n) + extension);
        if (!present(target.parent_path() / candidate) && !present(stagedTwin.parent_path() / candidate))
            return target.parent_path() / candidate;
    }
}

// The entries of a folder, read before any of them is moved.
std::vector<fs::path> entriesOf(const fs::path& folder)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        out.push_back(entry.path());
    return out;
}

bool moveOrLog(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec)
        Code::WriteDebug(QStringLiteral("Rar.placeExtracted"), QStringLiteral("Can't move ") + qPath(from)
                             + QStringLiteral(" to ") + qPath(to) + QStringLiteral(": ")
                             + QString::fromStdString(ec.message()));
    return !ec;
}

// Moves the staged entry into its place; a different entry already standing
// there is moved aside to a free name first. Folders are merged. Only files
// that keep() accepts (by their path relative to the staging folder) go.
void moveIn(const fs::path& staged, const fs::path& target, const fs::path& relative,
            const std::function<bool(const fs::path&)>& keep)
{
    if (isRealDir(staged)) {
        if (present(target) && !isRealDir(target))
            moveOrLog(target, freeName(target, staged));
        std::error_code ec;
        const bool made = !present(target) && fs::create_directory(target, ec);
        for (const fs::path& entry : entriesOf(staged))
            moveIn(entry, target / entry.filename(), relative / entry.filename(), keep);
        // A folder made here for nothing that was kept goes again.
        if (made && fs::is_empty(target, ec) && !keep(relative))
            fs::remove(target, ec);
        return;
    }
    if (!keep(relative))
        return;
    if (present(target) && !sameContent(staged, target) && !moveOrLog(target, freeName(target, staged)))
        return;
    moveOrLog(staged, target);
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

QString Rar::stagingFolder(const QString& archive)
{
    QString name = QFileInfo(archive).fileName();
    // Within the limit of a name's length.
    if (QFile::encodeName(name).size() > 200)
        name = QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex());
    return extractedFolder(archive) + QStringLiteral("/.unfinished-") + name;
}

void Rar::Resume(const Unfinished::Run& run)
{
    if (!QFileInfo(run.input).isFile()) {
        Code::WriteDebug(QStringLiteral("Rar.Resume"),
                         QStringLiteral("The archive is gone; its extraction is not taken up again: ") + run.input);
        QDir(stagingFolder(run.input)).removeRecursively();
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
    const QString staging = stagingFolder(runInput_);
    QDir(staging).removeRecursively();
    QDir().mkdir(staging);
    // On record until the verdict, so that a run cut short by the end of
    // the program is taken up again at its next start.
    unfinishedId_ = Unfinished::Add(Unfinished::kRar, runInput_, DoDelete ? kMayDelete : QString());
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

void Rar::placeExtracted(Outcome outcome)
{
    const fs::path staging = fsPath(stagingFolder(runInput_));
    if (!isRealDir(staging))
        return;
    // After "All OK" everything unrar wrote is whole. After errors only
    // the files it reported whole go in: unrar drops a broken file itself,
    // and one it could not finish must not stand under its name.
    const std::function<bool(const fs::path&)> keep = [&](const fs::path& relative) {
        return outcome == Outcome::Success || wholeFiles_.contains(qPath(relative.generic_string()));
    };
    if (outcome != Outcome::NothingExtracted) {
        const fs::path extracted = staging.parent_path();
        for (const fs::path& entry : entriesOf(staging))
            moveIn(entry, extracted / entry.filename(), entry.filename(), keep);
    }
    std::error_code ec;
    fs::remove_all(staging, ec);
}

void Rar::endWithoutResult()
{
    // No verdict is to come. A run the program is quitting during stays on
    // record to be taken up again; any other (a stall) is not retried at
    // every start. Its staging folder goes with the archive's next run.
    if (!App::instance()->quitting())
        Unfinished::Remove(unfinishedId_);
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
    const bool success = outcome == Outcome::Success;
    // Before anyone is told: the job manager may start its next run at once.
    placeExtracted(outcome);
    Unfinished::Remove(unfinishedId_);
    unfinishedId_ = 0;
    // A removal a good repair allowed and a quit cut short waits for this.
    Par::ExtractionEnded(runInput_, success);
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
