#include "postprocess/rar/Rar.h"

#include "core/Code.h"
#include "core/DebugLog.h"
#include "core/TextUtils.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Fonts.h"
#include "platform/DocumentTypes.h"
#include "platform/Guard.h"
#include "platform/ToolRunner.h"
#include "postprocess/jobs/RarJob.h"
#include "postprocess/rar/AfterRAR.h"
#include "postprocess/rar/RarNotes.h"
#include "postprocess/rar/RarProblemMac.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The window whose admitted run holds Code::RarJobRunning, if any.
Rar* g_gateHolder = nullptr;

const QString kWaiting = QStringLiteral(
    "Waiting for previous Rar window to finish. If there isn't another Rar window working, click Start.");
const QString kDamaged = QStringLiteral("Archive damaged or incomplete.");

bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
bool begins(const QString& line, const QString& start) { return line.startsWith(start, Qt::CaseInsensitive); }

// Mid(s, start, n) with positions from 1.
QString mid(const QString& s, qint64 start, qint64 n)
{
    if (n <= 0)
        return QString();
    if (start < 1)
        start = 1;
    return s.mid(start - 1, n);
}

// A name from unrar's report that may be looked up inside a folder: never
// the folder itself, its parent or anything below it.
bool plainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

QString folderKey(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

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

Rar::Rar() : platform::Window(Document, true), locks_(QSize(640, 232))
{
    setWindowTitle(QStringLiteral("RAR"));
    setContentSize(640, 232, true);
    body()->setMinimumSize(450, 140);
    body()->setMaximumSize(32000, 32000);
    QFont small = platform::Fonts::system(12);
    body()->setFont(small);

    QFont bold = small;
    bold.setBold(true);
    pbHelp = new QPushButton(QStringLiteral("Help"), body());
    pbHelp->setGeometry(6, 9, 69, 22);
    pbHelp->setFont(bold);
    pbStart = new QPushButton(QStringLiteral("Start"), body());
    pbStart->setGeometry(87, 9, 69, 22);
    pbStart->setFont(bold);
    pbStart->hide();
    pbSelectFile = new platform::FileDropButton(QStringLiteral("Select RAR File"), body());
    pbSelectFile->setGeometry(523, 9, 111, 22);
    pbSelectFile->setToolTip(QStringLiteral("You can also drop a RAR file here."));

    List = oneColumnList(body());
    List->setGeometry(2, 40, 315, 145);
    List2 = oneColumnList(body());
    List2->setGeometry(325, 40, 313, 145);

    Bar = new QProgressBar(body());
    Bar->setGeometry(5, 196, 627, 12);
    Bar->setRange(0, 100);
    Bar->setValue(0);
    Bar->setTextVisible(false);
    stStatus = new QLabel(QStringLiteral("Ready."), body());
    stStatus->setGeometry(5, 212, 628, 18);
    stStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    setTabOrder(pbHelp, pbStart);
    setTabOrder(pbStart, pbSelectFile);
    setTabOrder(pbSelectFile, List);
    setTabOrder(List, List2);

    using E = platform::EdgeLocks;
    locks_.add(pbHelp, E::Left | E::Top);
    locks_.add(pbStart, E::Left | E::Top);
    locks_.add(pbSelectFile, E::Top | E::Right);
    locks_.add(List, E::Left | E::Top | E::Bottom);
    locks_.add(List2, E::Left | E::Top | E::Right | E::Bottom);
    locks_.add(Bar, E::Left | E::Right | E::Bottom);
    locks_.add(stStatus, E::Left | E::Right | E::Bottom);

    auto timer = [this](int period) {
        auto* t = new QTimer(this);
        t->setInterval(period);
        return t;
    };
    tRar = timer(1000);
    tWait = timer(1000);
    tDeleteOutput = timer(1000);
    tDeleteFiles = timer(5000);
    tLinger = timer(1000);
    connect(tRar, &QTimer::timeout, this, [this] { platform::guard(QStringLiteral("Rar.tRar"), [this] { tRar_Action(); }); });
    connect(tWait, &QTimer::timeout, this,
            [this] { platform::guard(QStringLiteral("Rar.tWait"), [this] { tWait_Action(); }); });
    connect(tDeleteOutput, &QTimer::timeout, this,
            [this] { platform::guard(QStringLiteral("Rar.tDeleteOutput"), [this] { tDeleteOutput_Action(); }); });
    connect(tDeleteFiles, &QTimer::timeout, this,
            [this] { platform::guard(QStringLiteral("Rar.tDeleteFiles"), [this] { tDeleteFiles_Action(); }); });
    connect(tLinger, &QTimer::timeout, this,
            [this] { platform::guard(QStringLiteral("Rar.tLinger"), [this] { tLinger_Action(); }); });
    connect(pbStart, &QPushButton::clicked, this,
            [this] { platform::guard(QStringLiteral("Rar.pbStart"), [this] { pbStart_Action(); }); });
    connect(pbSelectFile, &QPushButton::clicked, this,
            [this] { platform::guard(QStringLiteral("Rar.pbSelectFile"), [this] { pbSelectFile_Action(); }); });
    pbSelectFile->dropped = [this](const QStringList& files) {
        platform::guard(QStringLiteral("Rar.pbSelectFile"), [&] { pbSelectFile_DropObject(files); });
    };
    connect(pbHelp, &QPushButton::clicked, this,
            [this] { platform::guard(QStringLiteral("Rar.pbHelp"), [this] { pbHelp_Action(); }); });

    // The poll timer runs from the start; its ticks do nothing until a run
    // has been launched.
    tRar->start();
    // Every run goes through a runner of this window, also when the
    // database could not be opened (only geometry and headings are lost).
    sh = new platform::ToolRunner(this);
    Event_Open();
}

Rar::~Rar()
{
    if (g_gateHolder == this)
        g_gateHolder = nullptr;
}

Rar* Rar::newWindow()
{
    auto* w = new Rar();
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    return w;
}

int Rar::contentExtra() const { return menuBar() ? menuBar()->sizeHint().height() : 0; }

void Rar::Event_Open()
{
    AdjustForMac();
    if (!db.open(Code::fGlobalDB)) {
        platform::Dialogs::message(QStringLiteral("Rar.Open can't open Quorvane-64.sqlite database file."));
        return;
    }
    try {
        const db::Row row = db.first(QStringLiteral("Select * from Settings_Rar"));
        if (row.columnCount() > 0) {
            int top = static_cast<int>(row.integer(QStringLiteral("Top")));
            int left = static_cast<int>(row.integer(QStringLiteral("Left")));
            int height = static_cast<int>(row.integer(QStringLiteral("Height")));
            int width = static_cast<int>(row.integer(QStringLiteral("Width")));
            if (top < 1)
                top = 70;
            if (left < 0)
                left = 10;
            height = std::max(height, body()->minimumHeight());
            width = std::max(width, body()->minimumWidth());
            setGeometry(left, top, width, height + contentExtra());
        }
    } catch (const db::Error&) {
        // A damaged geometry row leaves the form's geometry.
    }
    List->setHeaderLabels({QStringLiteral("RAR Archive Files")});
    List->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    List2->setHeaderLabels({QStringLiteral("Files Extracted")});
    List2->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    opened_ = true;
}

void Rar::AdjustForMac()
{
    QFont buttons = platform::Fonts::system();
    pbSelectFile->setFont(buttons);
    buttons.setBold(true);
    pbHelp->setFont(buttons);
    pbStart->setFont(buttons);
}

void Rar::SaveSize()
{
    if (!opened_ || !db.isOpen())
        return;
    const QRect g = geometry();
    const int height = g.height() - contentExtra();
    if (g.top() < 1 || height < 1)
        return;
    db::Transaction t(db);
    if (!t.ok())
        return;
    db.exec(QStringLiteral("Update Settings_Rar Set Top=?, Left=?, Height=?, Width=?"),
            {g.top(), g.left(), height, g.width()});
    t.commit();
}

void Rar::bodyResized(const QSize& size) { locks_.apply(size); }

void Rar::resizeEvent(QResizeEvent* event)
{
    platform::Window::resizeEvent(event);
    platform::guard(QStringLiteral("Rar.Resized"), [this] { SaveSize(); });
}

void Rar::closeEvent(QCloseEvent* event)
{
    platform::guard(QStringLiteral("Rar.Close"), [this] {
        SaveSize();
        // The removal of the volumes belongs to the open window.
        tDeleteFiles->stop();
        // A run under way is not the window's to stop: unrar goes on, and so
        // does the hidden window that follows it to its outcome and releases
        // the gate then. It is deleted once the run is over.
        if (runGoing()) {
            closedInRun_ = true;
            if (testAttribute(Qt::WA_DeleteOnClose)) {
                setAttribute(Qt::WA_DeleteOnClose, false);
                deleteWhenOver_ = true;
            }
            tLinger->start();
        }
    });
    platform::Window::closeEvent(event);
}

bool Rar::runGoing() const
{
    return tWait->isActive() || tDeleteOutput->isActive() || (tRar->isActive() && TimerCallDone) || sh->isRunning();
}

void Rar::tLinger_Action()
{
    if (runGoing())
        return;
    tLinger->stop();
    if (deleteWhenOver_)
        deleteLater();
}

// ---------------------------------------------------------------------------
// The run.

void Rar::startWith(const QString& file, int fixPath)
{
    fInput = file;
    FixPath = fixPath;
    OpenDownloadsFolder = false;
    StartProcess();
}

void Rar::OpenDocumentEvent(const QString& path)
{
    show();
    raise();
    startWith(path, 2);
}

void Rar::StartProcess()
{
    {
        std::lock_guard<std::mutex> lock(Code::csRar);
        if (Code::RarJobRunning) {
            if (g_gateHolder == this && tDeleteOutput->isActive()) {
                // This window's own launch is still to come: it takes the
                // archive just given, so the archive is not extracted twice.
                stStatus->setText(QStringLiteral("File selected: ") + fileName(fInput));
                return;
            }
            stStatus->setText(kWaiting);
            tWait->start();
            pbStart->show();
            return;
        }
        Code::RarJobRunning = true;
        g_gateHolder = this;
        pbStart->hide();
    }
    // The previous run's removal ends here: its names are about to go.
    tDeleteFiles->stop();
    List->clear();
    List2->clear();
    extractedNames_.clear();
    List->repaint();
    List2->repaint();
    Done.clear();
    stStatus->setText(QStringLiteral("File selected: ") + fileName(fInput));
    stStatus->repaint();

    if (!QFileInfo::exists(Code::fRarApp)) {
        Code::WriteDebug(QStringLiteral("Rar.StartProcess"), QStringLiteral("unrar does not exist. Path = ") + Code::fRarApp);
        platform::Desktop::beep();
        RarProblemMac* notice = RarProblemMac::instance();
        notice->show();
        notice->raise();
        return;
    }
    fOutput = Code::AppDataFolder + QStringLiteral("/unRar.txt");
    if (QFileInfo::exists(fOutput))
        QFile::remove(fOutput);
    tDeleteCount = 0;
    tDeleteOutput->start();
}

void Rar::tWait_Action()
{
    if (Code::RarJobRunning)
        return;
    tWait->stop();
    StartProcess();
}

void Rar::pbStart_Action()
{
    Code::RarJobRunning = false;
    g_gateHolder = nullptr;
    stStatus->setText(QStringLiteral("Starting..."));
}

void Rar::tDeleteOutput_Action()
{
    if (QFileInfo::exists(fOutput)) {
        ++tDeleteCount;
        if (tDeleteCount > 60) {
            tDeleteOutput->stop();
            platform::Dialogs::message(QStringLiteral("Please go into your Quorvane folder and remove the unRar.txt file."));
        }
        return;
    }
    tDeleteOutput->stop();

    Delimiter = QStringLiteral("/");
    RarComment.clear();
    FilePointer = 0;
    FileLength = 0;
    Lines.clear();
    LinesIndex = -1;
    ParseMode = QStringLiteral("start");
    TimerCallDone = true;
    lineCutter_.clear();
    runInput_ = fInput;

    pbSelectFile->setEnabled(false);
    Deadline = platform::Clock::now().addSecs(15);
    tRar->setInterval(250);
    tRar->start();
    stStatus->setText(QStringLiteral("File selected: ") + fileName(runInput_) + QStringLiteral(". Starting..."));
    stStatus->repaint();
    Attempts = 1;
    CallUnRarMac();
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

void Rar::tRar_Action()
{
    if (!TimerCallDone || !tRar->isActive())
        return;
    const QDateTime now = platform::Clock::now();
    if (now > Deadline) {
        const QFileInfo out(fOutput);
        if (!out.exists() || out.size() == 0) {
            if (sh->hasEnded()) {
                // unrar has finished without writing a word (it refused
                // its arguments): starting it again would give the same.
                endWithoutOutcome();
                return;
            }
            Deadline = now.addSecs(15);
            sh->close();
            ++Attempts;
            stStatus->setText(QStringLiteral("File selected: ") + fileName(runInput_)
                              + QStringLiteral(". Trying to start unrar. Attempt: ") + QString::number(Attempts));
            CallUnRarMac();
            return;
        }
    }
    TimerCallDone = false;
    try {
        ParseRar();
    } catch (...) {
        TimerCallDone = true;
        throw;
    }
    TimerCallDone = true;
}

void Rar::LoadLines()
{
    FileGrew = false;
    const QString path = Code::AppDataFolder + QStringLiteral("/unRar.txt");
    const QFileInfo info(path);
    const qint64 length = info.exists() ? info.size() : 0;
    if (FileLength >= length) {
        // unrar has ended: its last line will get no line end.
        if (lineCutter_.hasPending() && sh->hasEnded() && lineCutter_.flush(Lines))
            return;
        if (platform::Clock::now() > Deadline)
            endWithoutOutcome();
        return;
    }
    Deadline = platform::Clock::now().addSecs(60);
    FileGrew = true;
    FileLength = length;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(FilePointer))
        return;
    const QByteArray chunk = file.readAll();
    FilePointer += chunk.size();
    file.close();
    lineCutter_.feed(chunk, Lines);
}

void Rar::endWithoutOutcome()
{
    stStatus->setText(kDamaged);
    pbSelectFile->setEnabled(true);
    tRar->stop();
    if (Code::RarJobOpen && RarJob::isOpen())
        RarJob::existing()->RarWindowDone(QStringLiteral("Problem"), this);
    platform::Desktop::beep();
    if (OpenDownloadsFolder)
        platform::Desktop::openFolder(Code::fDownloads.get());
    Bar->setValue(100);
    // While unrar still runs it may yet write into the output file, so the
    // gate stays taken; once it has ended nothing holds the file.
    if (g_gateHolder == this && !sh->isRunning())
        releaseGate();
}

void Rar::releaseGate()
{
    Code::RarJobRunning = false;
    if (g_gateHolder == this)
        g_gateHolder = nullptr;
}

void Rar::ParseRar()
{
    const bool running = tRar->isActive();
    LoadLines();
    if (running && !tRar->isActive())
        return;  // the run stalled
    if (FileGrew) {
        int value = Bar->value();
        if (value > 99)
            value = 0;
        value = static_cast<int>(value + (Bar->maximum() - value) * 0.1);
        Bar->setValue(value);
        const QString name = fileName(runInput_);
        if (same(stStatus->text(), QStringLiteral("File selected: ") + name + QStringLiteral(". Starting..."))) {
            stStatus->setText(QStringLiteral("File selected: ") + name + QStringLiteral(". RAR extraction in progress..."));
            stStatus->repaint();
        }
    }
    if (Lines.isEmpty())
        return;
    for (qint64 j = LinesIndex + 1; j < Lines.size(); ++j) {
        LinesIndex = j;
        handleLine(Lines.at(j));
    }
    lookForOutcome();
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

void Rar::lookForOutcome()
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
                if (!same(Code::DeleteWhenDone, QStringLiteral("off")) && DoDelete && runInDownloads() && !closedInRun_)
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

bool Rar::runInDownloads() const
{
    if (Code::fDownloads.isEmpty() || runInput_.isEmpty())
        return false;
    return folderKey(QFileInfo(runInput_).absolutePath()) == folderKey(Code::fDownloads.get());
}

QString Rar::inDownloads(const QString& name) const
{
    if (Code::fDownloads.isEmpty() || !plainName(name))
        return QString();
    const QString path = Code::fDownloads.get() + QLatin1Char('/') + name;
    return QFileInfo(path).isFile() ? path : QString();
}

void Rar::DeleteTheFile(const QString& file)
{
    if (!DoDelete)
        return;
    if (same(Code::DeleteWhenDone, QStringLiteral("off")))
        return;
    if (same(Code::DeleteWhenDone, QStringLiteral("trash")))
        platform::Desktop::moveToTrash(file);
    else if (same(Code::DeleteWhenDone, QStringLiteral("delete")))
        QFile::remove(file);
}

void Rar::DeleteRarsWhenDone()
{
    if (!runInDownloads())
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

// ---------------------------------------------------------------------------
// The user's controls.

void Rar::pbSelectFile_Action()
{
    const QString file = ChooseFile ? ChooseFile() : FileTypes::chooseFile(this, FileTypes::kSpecialAny);
    if (file.isEmpty())
        return;
    startWith(file, 1);
}

void Rar::pbSelectFile_DropObject(const QStringList& files)
{
    if (files.isEmpty())
        return;
    startWith(files.first(), 1);
}

void Rar::pbHelp_Action() { platform::Desktop::openUrl(Code::QuorvaneHomePage + QStringLiteral("help/rar.html")); }
