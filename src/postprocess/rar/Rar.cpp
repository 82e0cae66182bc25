#include "postprocess/rar/Rar.h"

#include "core/Code.h"
#include "core/DebugLog.h"
#include "core/TextUtils.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/ToolRunner.h"
#include "postprocess/jobs/RarJob.h"
#include "postprocess/rar/AfterRAR.h"
#include "postprocess/rar/RarNotes.h"
#include "postprocess/rar/RarProblemMac.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

using namespace toolrun;

namespace {

ToolRunWindow::Gate g_gate{Code::RarJobRunning, Code::csRar};

const QString kDamaged = QStringLiteral("Archive damaged or incomplete.");

// The folder unrar extracts into: "Extracted_Files" beside the archive.
QString extractedFolder(const QString& archive)
{
    return QDir(QFileInfo(archive).absolutePath()).filePath(QStringLiteral("Extracted_Files"));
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

void Rar::Resume(const Unfinished::Run& run) { Unfinished::Remove(run.id); }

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
    // Absolute paths: none of them can be taken for a switch. The trailing
    // "/" marks the last one as the folder to extract into.
    sh->execute(Code::fRarApp, {QStringLiteral("x"), QStringLiteral("-o+"), archive, destination + QLatin1Char('/')},
                fOutput);
}

void Rar::endWithoutResult()
{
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
        // One row per name: a hash of the names shown stands in for a scan
        // of the list.
        const QString key = name.toCaseFolded();
        if (!extractedNames_.contains(key)) {
            extractedNames_.insert(key);
            addRow(List2, name);
        }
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
