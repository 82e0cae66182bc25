#include "postprocess/par/Par.h"

#include "app/App.h"
#include "core/Code.h"
#include "core/DebugLog.h"
#include "core/Par2Reader.h"
#include "core/TextUtils.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/ToolRunner.h"
#include "postprocess/jobs/ParJob.h"
#include "postprocess/par/ParProblemMac.h"
#include "postprocess/rar/Rar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

using namespace toolrun;

namespace {

ToolRunWindow::Gate g_gate{Code::ParJobRunning, Code::csPar};

// The decimal number at the start of a text; 0 when there is none.
double percentOf(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+))"));
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

// The name of a PAR2 set's files in front of ".par2" or ".volNN+MM.par2";
// empty for a name that is no PAR2 file.
QString setBase(const QString& name)
{
    static const QRegularExpression tail(QStringLiteral("(\\.vol\\d+([+-]\\d+)?)?\\.par2$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = tail.match(name);
    return m.hasMatch() ? name.left(m.capturedStart()) : QString();
}

// One of the set's own PAR2 files: its index or a recovery volume. par2
// loads every "<base>*.par2" it finds, also those of a set whose name only
// begins like this one's.
bool ownParFile(const QString& base, const QString& name)
{
    return !base.isEmpty() && name.size() > base.size() && name.startsWith(base, Qt::CaseInsensitive)
        && setBase(name).compare(base, Qt::CaseInsensitive) == 0;
}

// The copies par2 left of the named files in a folder: "name.1", "name.2"...
// A name that is itself one of the files is no copy.
QStringList dotCopies(const QString& folder, const QStringList& names)
{
    static const QRegularExpression number(QStringLiteral("^[1-9]\\d*$"));
    QStringList copies;
    if (names.isEmpty())
        return copies;
    for (const QString& entry : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        const qsizetype dot = entry.lastIndexOf(QLatin1Char('.'));
        if (dot <= 0 || !number.match(QStringView(entry).mid(dot + 1)).hasMatch())
            continue;
        if (names.contains(entry.left(dot)) && !names.contains(entry))
            copies << entry;
    }
    return copies;
}

// What the resumed run needs of the first: the removal flag and the archive
// it goes on to.
QString runExtra(bool doDelete, const QString& rar)
{
    return QStringLiteral("delete=") + (doDelete ? QLatin1Char('1') : QLatin1Char('0')) + QStringLiteral("\nrar=") + rar;
}

bool quitting() { return App::instance()->quitting(); }

// Every "name.N" in a folder: what stood there that a repair may have
// moved aside.
QStringList numberedFiles(const QString& folder)
{
    static const QRegularExpression numbered(QStringLiteral("\\.[1-9]\\d*$"));
    QStringList out;
    for (const QString& entry : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (numbered.match(entry).hasMatch())
            out << entry;
    return out;
}

// The set's base name by which the removal takes the queue's finished
// ancillary files: the name in front of the first ".vol" when ".par2"
// follows it, else in front of the first ".par2"; empty otherwise.
QString ancillaryBase(const QString& n)
{
    const qsizetype vol = n.indexOf(QLatin1String(".vol"), 0, Qt::CaseInsensitive);
    if (vol >= 0)
        return n.indexOf(QLatin1String(".par2"), vol + 1, Qt::CaseInsensitive) >= 0 ? n.left(vol) : QString();
    const qsizetype par2 = n.indexOf(QLatin1String(".par2"), 0, Qt::CaseInsensitive);
    return par2 >= 0 ? n.left(par2) : QString();
}

// The copies the clean-up takes: each target's ".1", and those of its
// copies from ".2" on that the run made.
QStringList cleanUpCopies(const Par::RunFiles& files)
{
    QStringList out;
    for (const QString& copy : dotCopies(Code::fDownloads.get(), files.dotOne))
        if (copy.endsWith(QLatin1String(".1")) || files.copies.contains(copy))
            out << copy;
    return out;
}

}  // namespace

Par::Par()
    : ToolRunWindow({.window = QStringLiteral("Par"), .toolName = QStringLiteral("par2"), .app = &Code::fParApp,
                     .missingLog = QStringLiteral("fParApp does not exist. Path = "),
                     .progressText = QStringLiteral("PAR processing in progress..."), .gate = &g_gate,
                     .notice = []() -> ToolProblem* { return ParProblemMac::instance(); },
                     .guessOnlyBeforeLines = true},
                    QSize(640, 233))
{
    body()->setMinimumSize(300, 140);
    LinesIndex = 0;
    tPar = poll;

    pbHelp->setGeometry(6, 8, 69, 24);
    pbStart->setGeometry(87, 8, 69, 24);
    pbSelectFile->setGeometry(507, 9, 128, 24);

    List = new QTreeWidget(body());
    List->setGeometry(1, 40, 638, 145);
    List->setRootIsDecorated(false);
    List->setColumnCount(2);
    List->setHeaderLabels({QStringLiteral("Filename"), QStringLiteral("Status")});
    List->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    List->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    List->header()->setStretchLastSection(false);
    List->header()->setSectionResizeMode(QHeaderView::Interactive);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    List->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* painter = new platform::RowPainter(List);
    painter->textColour = [this](int row) { return CellTextColour(row); };
    List->setItemDelegate(painter);

    stStatus->setGeometry(6, 213, 549, 18);
    Bar->setGeometry(5, 196, 627, 12);
    stTime = new QLabel(QStringLiteral("00:00:00"), body());
    stTime->setGeometry(576, 213, 54, 18);
    stTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    lockSharedControls();
    using E = platform::EdgeLocks;
    locks_.add(List, E::Left | E::Top | E::Right | E::Bottom);
    locks_.add(stTime, E::Right | E::Bottom);
    Event_Open();
}

Par* Par::newWindow() { return newRunWindow<Par>(); }

void Par::Resume(const Unfinished::Run& run)
{
    const QString place = QStringLiteral("Par.Resume");
    if (!QFileInfo(run.input).isFile()) {
        Code::WriteDebug(place, QStringLiteral("File gone, repair not taken up: ") + run.input);
        Unfinished::Remove(run.id);
        return;
    }
    // That run keeps the record until its verdict.
    if (ResumedRunOf(run.input))
        return;
    Code::WriteDebug(place, QStringLiteral("Taking up the repair of: ") + run.input);
    Par* par = newWindow();
    par->fInput = run.input;
    par->FixPath = 2;
    const qsizetype rar = run.extra.indexOf(QLatin1String("\nrar="));
    par->DoDelete = run.extra.startsWith(QLatin1String("delete=1"));
    if (rar >= 0)
        par->fRAR = run.extra.mid(rar + 5);
    par->resumed_ = run.id;
    par->StartProcess();
}

bool Par::ResumedRunOf(const QString& par2File)
{
    const QFileInfo file(par2File);
    const QString base = setBase(file.fileName());
    const QString folder = file.absoluteDir().absolutePath();
    auto sameSet = [&](const QString& other) {
        if (other.isEmpty())
            return false;
        const QFileInfo o(other);
        if (o.absoluteDir().absolutePath() != folder)
            return false;
        const QString otherBase = setBase(o.fileName());
        return base.isEmpty() ? o.fileName() == file.fileName() : otherBase.compare(base, Qt::CaseInsensitive) == 0;
    };
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const auto* par = qobject_cast<const Par*>(w);
        if (!par || par->resumed_ == 0)
            continue;
        if (par->waitingForTurn() && sameSet(par->fInput))
            return true;
        if (par->runUnderWay() && (sameSet(par->runInput()) || sameSet(par->fInput)))
            return true;
    }
    return false;
}

void Par::Event_Open()
{
    if (!db.open(Code::fGlobalDB)) {
        platform::Dialogs::message(QStringLiteral("Par.Open can't open Quorvane-64.sqlite database file."));
        return;
    }
    stTime->hide();
    QString cols;
    restoreGeometry(&cols);
    AdjustForMac();
    platform::setColumnWidths(List, cols);
    opened_ = true;
}

void Par::AdjustForMac()
{
    QRect r = stTime->geometry();
    r.translate(-6, 0);
    stTime->setGeometry(r);
    locks_.moved(stTime, QRect(570, 213, 54, 18));
    buttonFonts();
}

void Par::SaveSize() { saveGeometry(QStringLiteral("Cols"), platform::columnWidths(List)); }

// ---------------------------------------------------------------------------
// The run.

void Par::clearForRun()
{
    List->clear();
    List->repaint();
}

void Par::resetForRun()
{
    runDone_ = Done.size();
    runDotOne_ = DotOne.size();
    runAncillary_ = Ancillary.size();
    Bar->setValue(0);
    stTime->setText(QStringLiteral("00:00:00"));
}

void Par::CallPar2Exe()
{
    QString input;
    if (FixPath == 1)
        input = Code::GetFixedPath(runInput_);
    else if (FixPath == 2)
        input = Code::GetFixedPath2(runInput_);
    if (!input.isEmpty())
        recordRun();
    sh->execute(Code::fParApp, par2Arguments(input), fOutput);
}

QStringList Par::par2Arguments(const QString& input) const
{
    QStringList args{QStringLiteral("repair"), input};
    if (input.isEmpty())
        return args;
    const QFileInfo in(input);
    const QString base = setBase(in.fileName());
    if (base.isEmpty())
        return args;
    // The set's names are read from the smallest of its PAR2 files beside
    // the input (the index, as a rule), so a launch never reads a whole
    // recovery volume when the index is there.
    const QDir folder = in.absoluteDir();
    QString smallest = input;
    qint64 least = in.size();
    for (const QFileInfo& f : folder.entryInfoList(QDir::Files))
        if (ownParFile(base, f.fileName()) && f.size() < least) {
            least = f.size();
            smallest = f.absoluteFilePath();
        }
    QStringList names, values;
    Code::ExtractFilesFromPAR2(smallest, names, values);
    // A repair renames a damaged file "name.1" and writes the file anew; cut
    // short, the good blocks are in the copy, which par2 scans only when it
    // is named.
    for (const QString& copy : dotCopies(folder.absolutePath(), names))
        args << folder.absoluteFilePath(copy);
    return args;
}

void Par::recordRun()
{
    // The numbered files beside the set before its first run on record: a
    // copy that is not among them was made by a run on record.
    // A launch tried again within the run finds the run's own record, and
    // keeps it when the write fails: the verdict still removes it. A new
    // run never holds the record of the run it replaced.
    const qint64 id = Unfinished::Add(Unfinished::kPar, runInput_, runExtra(DoDelete, fRAR),
                                      numberedFiles(QFileInfo(runInput_).absolutePath()));
    if (id != 0 || Attempts <= 1)
        unfinished_ = id;
}

void Par::dropRecord()
{
    Unfinished::Remove(unfinished_);
    if (resumed_ != unfinished_)
        Unfinished::Remove(resumed_);
    unfinished_ = 0;
    resumed_ = 0;
}

QStringList Par::runCopies() const
{
    // par2 moves a damaged file aside to the first free "name.N" before it
    // writes the file anew, once in each run. A copy that stood there
    // before the first run on record is none of the runs'; without a record
    // nothing proves a copy the run's own. The run's own record comes
    // first: the one taken up may be another set's, given up for this one,
    // and tells nothing of this set's copies.
    const std::optional<Unfinished::Run> record = Unfinished::Find(unfinished_ != 0 ? unfinished_ : resumed_);
    if (!record || record->input != runInput_)
        return {};
    QStringList targets;
    for (const QString& name : DotOne.mid(runDotOne_))
        if (plainName(name))
            targets << name;
    QStringList copies;
    for (const QString& copy : dotCopies(QFileInfo(runInput_).absolutePath(), targets))
        if (!copy.endsWith(QLatin1String(".1")) && !record->before.contains(copy))
            copies << copy;
    return copies;
}

void Par::closeEvent(QCloseEvent* event)
{
    // A taken-up repair still waiting for its turn is given up by closing
    // its window; the quit closes it too, and keeps it for the next start.
    // One that runs while the window waits for a further set goes on behind
    // the closed window and keeps its record to its verdict, as does the
    // run of another window whose launch joined the record.
    if (resumed_ != 0 && waitingForTurn() && !runUnderWay() && !quitting()) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        if (std::any_of(windows.begin(), windows.end(), [this](QWidget* w) {
                const auto* other = qobject_cast<Par*>(w);
                return other && other != this && other->unfinished_ == resumed_;
            }))
            resumed_ = 0;
        dropRecord();
    }
    ToolRunWindow::closeEvent(event);
}

void Par::endWithoutResult()
{
    // A run that falls silent is not taken up again at every start; one the
    // quit ended is.
    if (!quitting())
        dropRecord();
    stStatus->setText(QStringLiteral("Process incomplete."));
    pbSelectFile->setEnabled(true);
    tPar->stop();
    if (Code::ParJobOpen && ParJob::isOpen())
        ParJob::existing()->ParWindowDone(QStringLiteral("Problem"), this);
    if (!closedByUser()) {
        if (OpenDownloadsFolder)
            platform::Desktop::openFolder(Code::fDownloads.get());
        platform::Desktop::beep();
    }
    endToolThenReleaseGate();
}

void Par::setStatus(const QString& text)
{
    if (stStatus->text() != text)
        stStatus->setText(text);
}

void Par::addRow(const QString& name, const QString& status)
{
    auto* item = new QTreeWidgetItem(List, {name, status});
    item->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    item->setTextAlignment(1, Qt::AlignCenter);
    List->setCurrentItem(item);
}

void Par::handleLine(const QString& line)
{
    const qint64 len = line.size();
    auto setBar = [this](double percent) {
        // The digits come from the tool: a number past the range of int
        // (even past that of double) is clamped while it is still a
        // double, and what is no number at all counts as no progress.
        if (std::isnan(percent))
            percent = 0;
        Bar->setValue(static_cast<int>(std::clamp(std::trunc(percent), 0.0, 100.0)));
    };

    if (same(line, QStringLiteral("Verifying source files:")))
        ParseMode = QStringLiteral("verify");
    if (begins(line, QStringLiteral("Computing"))) {
        ParseMode = QStringLiteral("constructing");
        setStatus(QStringLiteral("Computing Reed-Solomon matrix..."));
    }
    if (begins(line, QStringLiteral("Constructing: done."))) {
        ParseMode = QStringLiteral("solving");
        setStatus(QStringLiteral("Solving Reed-Solomon matrix..."));
    }
    if (begins(line, QStringLiteral("Repairing:"))) {
        ParseMode = QStringLiteral("repairing");
        if (stStatus->text() != QLatin1String("Repairing...")) {
            stStatus->setText(QStringLiteral("Repairing..."));
            StartTick = static_cast<double>(platform::Clock::ticks());
        }
    }
    if (same(line, QStringLiteral("Verifying repaired files:"))) {
        ParseMode = QStringLiteral("verify repair");
        if (stTime->text() != QLatin1String("00:00:00"))
            stTime->setText(QStringLiteral("00:00:00"));
        setStatus(QStringLiteral("Verifying repaired files..."));
    }

    const qint64 p = Code::InstrRev(line, QStringLiteral(": "));
    auto scanning = [&] {
        setStatus(mid(line, 1, p - 1));
        setBar(percentOf(mid(line, p + 2, len - 11)));
    };
    // "Target: "name" - state." as name and state; false without " - ".
    auto target = [&](QString& name, QString& state) {
        const qint64 dash = Code::InstrRev(line, QStringLiteral(" - "));
        if (dash == 0)
            return false;
        name = mid(line, 10, dash - 11);
        state = mid(line, dash + 3, len - dash - 3);
        return true;
    };

    if (ParseMode == QLatin1String("start")) {
        setStatus(QStringLiteral("Loading PAR's..."));
        if (begins(line, QStringLiteral("Loading "))) {
            const QString name = mid(line, 10, len - 11);
            addRow(name, QString());
            Done << name;
            setBar(0);
        }
        if (begins(line, QStringLiteral("Loading: ")))
            setBar(percentOf(mid(line, 10, len - 10)));
        if (begins(line, QStringLiteral("Loaded "))) {
            const qsizetype q = line.indexOf(QLatin1String("including"), 0, Qt::CaseInsensitive);
            if (q >= 0) {
                const QList<QTreeWidgetItem*> selected = List->selectedItems();
                if (!selected.isEmpty())
                    selected.first()->setText(1, mid(line, q + 1 + 9, 999));
            }
            setBar(100);
        }
    } else if (ParseMode == QLatin1String("verify")) {
        if (begins(line, QStringLiteral("Scanning:")))
            scanning();
        QString name, state;
        if (begins(line, QStringLiteral("Target:")) && target(name, state)) {
            DotOne << name;
            if (Code::IsAncillary(name))
                Ancillary << name;
            addRow(name, state);
            if (fRAR.isEmpty() && plainName(name)) {
                const QString lower = name.toLower();
                const bool first = lower.endsWith(QLatin1String("part1.rar"))
                    || lower.endsWith(QLatin1String("part01.rar")) || lower.endsWith(QLatin1String("part001.rar"))
                    || (lower.endsWith(QLatin1String(".rar")) && !lower.contains(QLatin1String(".part")));
                if (first)
                    fRAR = QFileInfo(runInput_).absolutePath() + QLatin1Char('/') + name;
            }
        }
    } else if (ParseMode == QLatin1String("constructing")) {
        if (begins(line, QStringLiteral("Constructing")))
            setBar(percentOf(mid(line, p + 2, len - 15)));
    } else if (ParseMode == QLatin1String("solving")) {
        if (begins(line, QStringLiteral("Solving")))
            setBar(percentOf(mid(line, p + 2, len - 10)));
    } else if (ParseMode == QLatin1String("repairing")) {
        if (begins(line, QStringLiteral("Repairing"))) {
            const double v = percentOf(mid(line, p + 2, len - 12));
            setBar(v);
            UpdateTime(v);
        }
    } else if (ParseMode == QLatin1String("verify repair")) {
        if (begins(line, QStringLiteral("Scanning:")))
            scanning();
        QString name, state;
        if (begins(line, QStringLiteral("Target:")) && target(name, state)) {
            for (int i = 0; i < List->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = List->topLevelItem(i);
                if (same(item->text(0), name)) {
                    item->setText(1, state);
                    List->setCurrentItem(item);
                    break;
                }
            }
        }
    }
}

void Par::lookForEnd()
{
    if (Lines.isEmpty())
        return;
    QString verdict = Lines.last();
    if (verdict.isEmpty()) {
        if (Lines.size() < 2)
            return;
        verdict = Lines.at(Lines.size() - 2);
    }
    const bool good = same(verdict, QStringLiteral("Repair complete."))
        || same(verdict, QStringLiteral("All files are correct, repair is not required."));
    const bool failed = begins(verdict, QStringLiteral("You need"));
    if (good || failed)
        finishRun(verdict, good);
}

void Par::finishRun(const QString& verdict, bool good)
{
    if (Code::ParJobOpen && ParJob::isOpen())
        ParJob::existing()->ParWindowDone(good ? QStringLiteral("Complete") : QStringLiteral("Problem"), this);
    stStatus->setText(verdict);
    Bar->setValue(100);
    pbSelectFile->setEnabled(true);
    tPar->stop();
    const bool cleanUp = good && startsCleanUp();
    const bool handOver = good && !fRAR.isEmpty() && QFileInfo::exists(fRAR);
    if (cleanUp) {
        // par2 loads the PAR2 files of every set whose name begins like this
        // one's: only the set's own go.
        QStringList done = Done.mid(runDone_);
        if (const QString base = setBase(fileName(runInput_)); !base.isEmpty())
            done.removeIf([&](const QString& name) { return !ownParFile(base, name); });
        CleanUp = {runInput_, done, DotOne.mid(runDotOne_), Ancillary.mid(runAncillary_), runCopies()};
    }
    if (handOver) {
        auto* rar = new Rar();
        rar->setAttribute(Qt::WA_DeleteOnClose);
        rar->fInput = fRAR;
        if (DoDelete)
            rar->DoDelete = true;
        rar->FixPath = 2;
        rar->OpenDownloadsFolder = OpenDownloadsFolder;
        // The run's record, which names the archive, is the extraction's
        // now: a kill from here on still finds one of the two on record.
        const qint64 record = unfinished_ != 0 ? unfinished_ : resumed_;
        rar->TakeOver(record);
        if (unfinished_ == record)
            unfinished_ = 0;
        if (resumed_ == record)
            resumed_ = 0;
        rar->show();
        rar->StartProcess();
        if (cleanUp)
            tDeleteFiles->start();
    } else {
        if (cleanUp)
            tDeleteFiles->start();
        if (OpenDownloadsFolder)
            platform::Desktop::openFolder(Code::fDownloads.get());
        platform::Desktop::beep();
    }
    dropRecord();
    releaseGate();
}

void Par::UpdateTime(double percent)
{
    const double remaining = (static_cast<double>(platform::Clock::ticks()) - StartTick) / percent * (100.0 - percent);
    const double seconds = remaining / 60.0;
    // No estimate at 0 percent, and none beyond a 32-bit count of seconds.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > static_cast<double>(INT_MAX))
        return;
    const auto s = static_cast<qint64>(seconds);
    auto part = [](qint64 n) {
        const QString t = QString::number(n);
        return t.size() == 1 ? QStringLiteral("0") + t : t;
    };
    const QString text = part(static_cast<qint64>(std::floor(seconds / 3600.0))) + QLatin1Char(':')
        + part((s % 3600) / 60) + QLatin1Char(':') + part(s % 60);
    if (stTime->isHidden())
        stTime->show();
    stTime->setText(text);
    stTime->repaint();
}

// ---------------------------------------------------------------------------
// Removal of the set's source files.

bool Par::startsCleanUp() const
{
    if (!DoDelete || same(Code::DeleteWhenDone, QStringLiteral("off")) || Code::fDownloads.isEmpty())
        return false;
    // A closed window removes nothing.
    if (closedInRun_)
        return false;
    // The names par2 reports are looked up in the Downloads folder: only a
    // run on a set in that folder removes anything.
    return inDownloadsFolder(runInput_);
}

void Par::DeleteParsWhenDone()
{
    const QString place = QStringLiteral("Par.DeleteParsWhenDone");
    const RunFiles& files = CleanUp;
    QStringList& global = Code::GlobalAncillary;
    auto removeNamed = [&](const QString& name, const QString& prefix) {
        const QString path = inDownloads(name);
        if (path.isEmpty())
            return;
        Code::WriteDebug(place, prefix + name);
        DeleteTheFile(path);
    };
    for (const QString& name : files.done)
        removeNamed(name, QStringLiteral("Deleting from Done() array: "));
    for (const QString& copy : cleanUpCopies(files))
        removeNamed(copy, QStringLiteral("Deleting from DotOne() array: "));
    for (const QString& name : files.ancillary)
        removeNamed(name, QStringLiteral("Deleting from Ancillary() array: "));

    // The queue's finished ancillary files whose names begin with the set's
    // base name, letter case aside: for "Show.S01.par2" both "Show.S01.nfo"
    // and "Show.S01E02.sfv".
    const QString n = fileName(files.input);
    const qsizetype vol = n.indexOf(QLatin1String(".vol"), 0, Qt::CaseInsensitive);
    const QString base = ancillaryBase(n);
    if (!base.isEmpty()) {
        for (qsizetype i = 0; i < global.size();) {
            const QString entry = global.at(i);
            if (!entry.startsWith(base, Qt::CaseInsensitive)) {
                ++i;
                continue;
            }
            removeNamed(entry, QStringLiteral("Deleting from GlobalAncillary() array: "));
            global.removeAt(i);
        }
    }

    Code::WriteDebug(place, QStringLiteral("Process started with:") + n);
    auto removeInput = [&] {
        // Only the run's own input, and only where the set lies in the
        // Downloads folder.
        if (!inDownloadsFolder(files.input) || !QFileInfo(files.input).isFile())
            return;
        Code::WriteDebug(place, QStringLiteral("Deleting fInput: ") + n);
        DeleteTheFile(files.input);
    };
    if (vol < 0) {
        removeInput();
        return;
    }
    Code::WriteDebug(place, QStringLiteral("Looks like a 'vol' file..."));
    if (n.indexOf(QLatin1Char('+'), vol) < 0) {
        removeInput();
        return;
    }
    Code::WriteDebug(place, QStringLiteral("Yup; it has the '+' too. Looking in DB..."));
    // A recovery volume was the input: the set's main PAR2 file is found
    // through the queue's record of the set.
    db::Row member;
    try {
        if (db.isOpen())
            member = db.first(QStringLiteral("Select * from PAR2Files where Filename=?"), {n});
    } catch (const db::Error&) {
    }
    if (member.columnCount() == 0) {
        Code::WriteDebug(place, QStringLiteral("Can't find it in the DB."));
        return;
    }
    Code::WriteDebug(place, QStringLiteral("Found it in the DB. Looking for parent record...."));
    db::Row parent;
    try {
        parent = db.first(QStringLiteral("Select * from PAR2 where ID=?"), {member.text(QStringLiteral("PAR2ID"))});
    } catch (const db::Error&) {
    }
    if (parent.columnCount() == 0) {
        Code::WriteDebug(place, QStringLiteral("Can't find parent record."));
        return;
    }
    Code::WriteDebug(place, QStringLiteral("Found the parent record. Try to delete it now..."));
    const QString mainFile = parent.text(QStringLiteral("Filename"));
    const QString path = inDownloads(mainFile);
    if (path.isEmpty()) {
        Code::WriteDebug(place, QStringLiteral("Can't delete. Couldn't get folderitem for: ") + mainFile);
        return;
    }
    Code::WriteDebug(place, QStringLiteral("Deleting .par2 file: ") + mainFile);
    DeleteTheFile(path);
}

void Par::tDeleteFiles_Action()
{
    Code::WriteDebug(QStringLiteral("Par.tDeleteFiles"), QStringLiteral("Executing..."));
    DeleteParsWhenDone();
    for (const QString& name : CleanUp.done)
        if (!inDownloads(name).isEmpty())
            return;
    if (!cleanUpCopies(CleanUp).isEmpty())
        return;
    for (const QString& name : CleanUp.ancillary)
        if (!inDownloads(name).isEmpty())
            return;
    tDeleteFiles->stop();
    Code::WriteDebug(QStringLiteral("Par.tDeleteFiles"), QStringLiteral("All Par, Dot-1, and Ancillary files deleted."));
}

QColor Par::CellTextColour(int row) const
{
    const QTreeWidgetItem* item = List->topLevelItem(row);
    if (item) {
        const QString status = item->text(1);
        if (status.contains(QLatin1String("missing"), Qt::CaseInsensitive)
            || status.contains(QLatin1String("damaged"), Qt::CaseInsensitive))
            return QColor(255, 0, 0);
    }
    return QColor(0, 0, 0);
}
