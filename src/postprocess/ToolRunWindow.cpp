#include "postprocess/ToolRunWindow.h"

#include "core/Code.h"
#include "core/DebugLog.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/DocumentTypes.h"
#include "platform/Fonts.h"
#include "platform/Guard.h"
#include "platform/ToolRunner.h"
#include "postprocess/ToolProblem.h"
#include "postprocess/Unfinished.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace toolrun {

bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
bool begins(const QString& line, const QString& start) { return line.startsWith(start, Qt::CaseInsensitive); }

QString mid(const QString& s, qint64 start, qint64 n)
{
    if (n <= 0)
        return QString();
    if (start < 1)
        start = 1;
    return s.mid(start - 1, n);
}

bool plainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace toolrun

using namespace toolrun;

namespace {

// How long the tool of a run over without a verdict is given to end by
// itself before it is killed; as long as the quit gives a tool.
constexpr int kEndGraceMs = 2000;

QString folderKey(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

}  // namespace

ToolRunWindow::ToolRunWindow(const Tool& tool, const QSize& form)
    : platform::Window(Document, true), locks_(form), tool_(tool),
      outputName_(QStringLiteral("un") + tool.window + QStringLiteral(".txt"))
{
    setWindowTitle(tool.window.toUpper());
    setContentSize(form.width(), form.height(), true);
    body()->setMaximumSize(32000, 32000);
    QFont small = platform::Fonts::system(12);
    body()->setFont(small);

    QFont bold = small;
    bold.setBold(true);
    pbHelp = new QPushButton(QStringLiteral("Help"), body());
    pbHelp->setFont(bold);
    pbStart = new QPushButton(QStringLiteral("Start"), body());
    pbStart->setFont(bold);
    pbStart->hide();
    const QString kind = tool.window.toUpper();
    pbSelectFile = new platform::FileDropButton(QStringLiteral("Select %1 File").arg(kind), body());
    pbSelectFile->setToolTip(QStringLiteral("You can also drop a %1 file here.").arg(kind));

    Bar = new QProgressBar(body());
    Bar->setRange(0, 100);
    Bar->setValue(0);
    Bar->setTextVisible(false);
    stStatus = new QLabel(QStringLiteral("Ready."), body());
    stStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto timer = [this](int period) {
        auto* t = new QTimer(this);
        t->setInterval(period);
        return t;
    };
    poll = timer(1000);
    tWait = timer(1000);
    tDeleteOutput = timer(1000);
    tDeleteFiles = timer(5000);
    tLinger = timer(1000);
    tEndTool_ = timer(250);
    auto guarded = [this](const QString& control, auto action) {
        return [this, place = tool_.window + QLatin1Char('.') + control, action] {
            platform::guard(place, [this, action] { (this->*action)(); });
        };
    };
    connect(poll, &QTimer::timeout, this, guarded(QStringLiteral("t") + tool.window, &ToolRunWindow::poll_Action));
    connect(tWait, &QTimer::timeout, this, guarded(QStringLiteral("tWait"), &ToolRunWindow::tWait_Action));
    connect(tDeleteOutput, &QTimer::timeout, this,
            guarded(QStringLiteral("tDeleteOutput"), &ToolRunWindow::tDeleteOutput_Action));
    connect(tDeleteFiles, &QTimer::timeout, this,
            guarded(QStringLiteral("tDeleteFiles"), &ToolRunWindow::tDeleteFiles_Action));
    connect(tLinger, &QTimer::timeout, this, guarded(QStringLiteral("tLinger"), &ToolRunWindow::tLinger_Action));
    connect(tEndTool_, &QTimer::timeout, this, guarded(QStringLiteral("tEndTool"), &ToolRunWindow::tEndTool_Action));
    connect(pbStart, &QPushButton::clicked, this, guarded(QStringLiteral("pbStart"), &ToolRunWindow::pbStart_Action));
    connect(pbSelectFile, &QPushButton::clicked, this,
            guarded(QStringLiteral("pbSelectFile"), &ToolRunWindow::pbSelectFile_Action));
    pbSelectFile->dropped = [this](const QStringList& files) {
        platform::guard(tool_.window + QStringLiteral(".pbSelectFile"), [&] { pbSelectFile_DropObject(files); });
    };
    connect(pbHelp, &QPushButton::clicked, this, guarded(QStringLiteral("pbHelp"), &ToolRunWindow::pbHelp_Action));

    // The poll timer runs from the start; its ticks do nothing until a run
    // has been launched.
    poll->start();
    // Every run goes through a runner of this window, also when the
    // database could not be opened (only the geometry is lost then).
    sh = new platform::ToolRunner(this);
}

ToolRunWindow::~ToolRunWindow()
{
    // A tool that was being ended ends with the window (its runner goes
    // too), and nothing holds the output file then.
    if (endingTool() && tool_.gate->holder == this) {
        sh->end();
        releaseGate();
    }
    if (tool_.gate->holder == this)
        tool_.gate->holder = nullptr;
}

int ToolRunWindow::contentExtra() const { return menuBar() ? menuBar()->sizeHint().height() : 0; }

void ToolRunWindow::restoreGeometry(QString* cols)
{
    try {
        const db::Row row = db.first(QStringLiteral("Select * from Settings_") + tool_.window);
        if (row.columnCount() > 0) {
            const QRect r = platform::correctedGeometry(static_cast<int>(row.integer(QStringLiteral("Left"))),
                                                        static_cast<int>(row.integer(QStringLiteral("Top"))),
                                                        static_cast<int>(row.integer(QStringLiteral("Width"))),
                                                        static_cast<int>(row.integer(QStringLiteral("Height"))),
                                                        body()->minimumSize());
            // All windows of a kind share one row: a window that opens while
            // another is shown steps aside from it instead of hiding it.
            QList<QPoint> shown;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != this && w->isVisible() && qobject_cast<ToolRunWindow*>(w))
                    shown << w->geometry().topLeft();
            const QRect inside(r.x(), r.y(), r.width(), r.height() + contentExtra());
            setGeometry(platform::cascaded(inside, shown, platform::screenArea(inside.center()),
                                           platform::frameAllowance()));
            if (cols)
                *cols = row.text(QStringLiteral("Cols"));
        }
    } catch (const db::Error&) {
        // A damaged geometry row leaves the form's geometry.
    }
}

void ToolRunWindow::saveGeometry(const QString& extraColumn, const QVariant& extraValue)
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
    const QString sql = QStringLiteral("Update Settings_") + tool_.window + QStringLiteral(" Set Top=?, Left=?, Height=?, Width=?");
    if (extraColumn.isEmpty())
        db.exec(sql, {g.top(), g.left(), height, g.width()});
    else
        db.exec(sql + QStringLiteral(", ") + extraColumn + QStringLiteral("=?"), {g.top(), g.left(), height, g.width(), extraValue});
    t.commit();
}

void ToolRunWindow::lockSharedControls()
{
    using E = platform::EdgeLocks;
    locks_.add(pbHelp, E::Left | E::Top);
    locks_.add(pbStart, E::Left | E::Top);
    locks_.add(pbSelectFile, E::Top | E::Right);
    locks_.add(Bar, E::Left | E::Right | E::Bottom);
    locks_.add(stStatus, E::Left | E::Right | E::Bottom);
}

void ToolRunWindow::buttonFonts()
{
    QFont buttons = platform::Fonts::system();
    pbSelectFile->setFont(buttons);
    buttons.setBold(true);
    pbHelp->setFont(buttons);
    pbStart->setFont(buttons);
}

void ToolRunWindow::bodyResized(const QSize& size) { locks_.apply(size); }

void ToolRunWindow::resizeEvent(QResizeEvent* event)
{
    platform::Window::resizeEvent(event);
    // Not before the derived window has read its geometry (and is whole).
    if (opened_)
        platform::guard(tool_.window + QStringLiteral(".Resized"), [this] { SaveSize(); });
}

void ToolRunWindow::closeEvent(QCloseEvent* event)
{
    platform::guard(tool_.window + QStringLiteral(".Close"), [this] {
        SaveSize();
        // The removal of source files belongs to the open window.
        tDeleteFiles->stop();
        // A wait for the gate has started nothing: closing the window gives
        // it up, so a closed window never starts its tool later.
        tWait->stop();
        pbStart->hide();
        // A run under way is not the window's to stop: the tool goes on,
        // and so does the hidden window that follows it to its end and
        // releases the gate then. It is deleted once the run is over.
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

bool ToolRunWindow::runGoing() const
{
    return tDeleteOutput->isActive() || (poll->isActive() && TimerCallDone) || sh->isRunning() || endingTool();
}

bool ToolRunWindow::waitingForTurn() const { return tWait->isActive(); }

bool ToolRunWindow::endingTool() const { return tEndTool_->isActive(); }

void ToolRunWindow::tLinger_Action()
{
    if (runGoing())
        return;
    tLinger->stop();
    if (deleteWhenOver_)
        deleteLater();
}

// ---------------------------------------------------------------------------
// The run.

void ToolRunWindow::startWith(const QString& file, int fixPath)
{
    fInput = file;
    // The user's run is no job's, whoever made the window.
    Job.clear();
    fileGiven();
    FixPath = fixPath;
    OpenDownloadsFolder = false;
    StartProcess();
}

void ToolRunWindow::OpenDocumentEvent(const QString& path)
{
    show();
    raise();
    startWith(path, 2);
}

QString ToolRunWindow::outputPath() const { return Code::AppDataFolder + QLatin1Char('/') + outputName_; }

void ToolRunWindow::StartProcess()
{
    Gate& gate = *tool_.gate;
    {
        std::lock_guard<std::mutex> lock(gate.lock);
        if (gate.running) {
            if (tool_.launchTakesNewFile && gate.holder == this && tDeleteOutput->isActive()) {
                // This window's own launch is still to come: it takes the
                // file just given, so the file is not worked on twice.
                stStatus->setText(QStringLiteral("File selected: ") + fileName(fInput));
                return;
            }
            stStatus->setText(QStringLiteral("Waiting for previous %1 window to finish. If there isn't another %1 "
                                             "window working, click Start.")
                                  .arg(tool_.window));
            tWait->start();
            pbStart->show();
            return;
        }
        gate.running = true;
        gate.holder = this;
        pbStart->hide();
    }
    clearForRun();
    stStatus->setText(QStringLiteral("File selected: ") + fileName(fInput));
    stStatus->repaint();

    if (!QFileInfo::exists(*tool_.app)) {
        Code::WriteDebug(tool_.window + QStringLiteral(".StartProcess"), tool_.missingLog + *tool_.app);
        platform::Desktop::beep();
        ToolProblem* notice = tool_.notice();
        notice->show();
        notice->raise();
        return;
    }
    fOutput = outputPath();
    if (QFileInfo::exists(fOutput))
        QFile::remove(fOutput);
    tDeleteCount = 0;
    tDeleteOutput->start();
}

void ToolRunWindow::tWait_Action()
{
    if (tool_.gate->running)
        return;
    tWait->stop();
    StartProcess();
}

void ToolRunWindow::pbStart_Action()
{
    stStatus->setText(QStringLiteral("Starting..."));
    Gate& gate = *tool_.gate;
    // A tool being ended may still write into the output file, and a run
    // past its verdict still has its files to put in place: its window
    // releases the gate once that is over, and the wait then admits this
    // run.
    if (gate.holder && (gate.holder->endingTool() || gate.holder->settlingVerdict()))
        return;
    // Two runs on one file would work on the same files at once: a run on
    // this window's file that is still going keeps the gate.
    if (gate.holder && gate.holder->runGoing() && folderKey(gate.holder->runInput_) == folderKey(fInput))
        return;
    gate.running = false;
    gate.holder = nullptr;
}

void ToolRunWindow::tDeleteOutput_Action()
{
    if (QFileInfo::exists(fOutput)) {
        ++tDeleteCount;
        if (tDeleteCount > 60) {
            tDeleteOutput->stop();
            platform::Dialogs::message(QStringLiteral("Please go into your Quorvane folder and remove the %1 file.")
                                           .arg(outputName_));
        }
        return;
    }
    tDeleteOutput->stop();

    FilePointer = 0;
    FileLength = 0;
    Lines.clear();
    LinesIndex = -1;
    ParseMode = QStringLiteral("start");
    TimerCallDone = true;
    lineCutter_.clear();
    runInput_ = fInput;
    resetForRun();

    pbSelectFile->setEnabled(false);
    Deadline = platform::Clock::now().addSecs(15);
    poll->setInterval(250);
    poll->start();
    stStatus->setText(QStringLiteral("File selected: ") + fileName(runInput_) + QStringLiteral(". Starting..."));
    stStatus->repaint();
    Attempts = 1;
    // The launch ends whatever tool the runner still had, also one that
    // was being ended.
    tEndTool_->stop();
    launch();
}

void ToolRunWindow::launch()
{
    const Unfinished::JobOfLaunch job(Job);
    launchTool();
}

void ToolRunWindow::poll_Action()
{
    if (!TimerCallDone || !poll->isActive())
        return;
    const QDateTime now = platform::Clock::now();
    if (now > Deadline) {
        const QFileInfo out(fOutput);
        if (!out.exists() || out.size() == 0) {
            // The tool has finished without writing a word (it refused
            // its arguments): starting it again would give the same. Behind
            // a window the user has closed nobody sees the attempts, and
            // the program would stay alive for a tool that may never write:
            // the run ends there as a stalled one does.
            if (sh->hasEnded() || closedByUser()) {
                endWithoutResult();
                return;
            }
            Deadline = now.addSecs(15);
            sh->close();
            ++Attempts;
            stStatus->setText(QStringLiteral("File selected: ") + fileName(runInput_) + QStringLiteral(". Trying to start ")
                              + tool_.toolName + QStringLiteral(". Attempt: ") + QString::number(Attempts));
            launch();
            return;
        }
    }
    TimerCallDone = false;
    try {
        parseOutput();
    } catch (...) {
        TimerCallDone = true;
        throw;
    }
    TimerCallDone = true;
}

void ToolRunWindow::LoadLines()
{
    FileGrew = false;
    const QString path = outputPath();
    const QFileInfo info(path);
    const qint64 length = info.exists() ? info.size() : 0;
    if (FileLength >= length) {
        // The tool has ended: its last line will get no line end.
        if (lineCutter_.hasPending() && sh->hasEnded() && lineCutter_.flush(Lines))
            return;
        if (platform::Clock::now() > Deadline)
            endWithoutResult();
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

void ToolRunWindow::parseOutput()
{
    const bool running = poll->isActive();
    LoadLines();
    if (running && !poll->isActive())
        return;  // the run stalled
    if (FileGrew && (Lines.isEmpty() || !tool_.guessOnlyBeforeLines))
        guessProgress();
    if (Lines.isEmpty())
        return;
    for (qint64 j = LinesIndex + 1; j < Lines.size(); ++j) {
        LinesIndex = j;
        handleLine(Lines.at(j));
    }
    lookForEnd();
}

void ToolRunWindow::guessProgress()
{
    // The tool writes but gives no measure: each piece takes the bar a tenth
    // of the way that is left.
    int value = Bar->value();
    if (value >= 100)
        value = 0;
    value = static_cast<int>(value + (Bar->maximum() - value) * 0.1);
    Bar->setValue(value);
    Bar->repaint();
    const QString name = fileName(runInput_);
    if (same(stStatus->text(), QStringLiteral("File selected: ") + name + QStringLiteral(". Starting..."))) {
        stStatus->setText(QStringLiteral("File selected: ") + name + QStringLiteral(". ") + tool_.progressText);
        stStatus->repaint();
    }
}

void ToolRunWindow::releaseGate()
{
    tool_.gate->running = false;
    if (tool_.gate->holder == this)
        tool_.gate->holder = nullptr;
}

void ToolRunWindow::endToolThenReleaseGate()
{
    // A tool that has fallen silent may still write into the output file,
    // which a later run would share, and may still work on the run's files:
    // the gate goes only once the tool has ended.
    if (sh->isRunning()) {
        sh->askToEnd();
        killToolAt_ = platform::Clock::ticks() + kEndGraceMs * 60 / 1000;
        tEndTool_->start();
        return;
    }
    tEndTool_->stop();
    if (tool_.gate->holder == this)
        releaseGate();
}

void ToolRunWindow::tEndTool_Action()
{
    if (sh->isRunning()) {
        if (platform::Clock::ticks() < killToolAt_)
            return;
        sh->end();
        if (sh->isRunning())
            return;  // not reaped yet: looked at again on the next tick
    }
    endToolThenReleaseGate();
}

// ---------------------------------------------------------------------------
// Removal of source files after a good run.

bool ToolRunWindow::inDownloadsFolder(const QString& file)
{
    const QString downloads = Code::fDownloads.get();
    return !file.isEmpty() && !downloads.isEmpty()
        && folderKey(QFileInfo(file).absolutePath()) == folderKey(downloads);
}

QString ToolRunWindow::inDownloads(const QString& name)
{
    const QString downloads = Code::fDownloads.get();
    if (downloads.isEmpty() || !plainName(name))
        return QString();
    const QString path = downloads + QLatin1Char('/') + name;
    return QFileInfo(path).isFile() ? path : QString();
}

void ToolRunWindow::DeleteTheFile(const QString& file)
{
    if (DoDelete)
        ApplyDeletePolicy(file);
}

void ToolRunWindow::ApplyDeletePolicy(const QString& file)
{
    if (same(Code::DeleteWhenDone, QStringLiteral("off")))
        return;
    if (same(Code::DeleteWhenDone, QStringLiteral("trash")))
        platform::Desktop::moveToTrash(file);
    else if (same(Code::DeleteWhenDone, QStringLiteral("delete")))
        QFile::remove(file);
}

// ---------------------------------------------------------------------------
// The user's controls.

void ToolRunWindow::pbSelectFile_Action()
{
    const QString file = ChooseFile ? ChooseFile() : FileTypes::chooseFile(this, FileTypes::kSpecialAny);
    if (file.isEmpty())
        return;
    startWith(file, 1);
}

void ToolRunWindow::pbSelectFile_DropObject(const QStringList& files)
{
    if (files.isEmpty())
        return;
    startWith(files.first(), 1);
}

void ToolRunWindow::pbHelp_Action() { platform::Desktop::openUrl(Code::QuorvaneHomePage + QStringLiteral("help/") + tool_.window.toLower()
                              + QStringLiteral(".html")); }
