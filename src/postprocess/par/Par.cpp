#include "postprocess/par/Par.h"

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
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>

#include <climits>
#include <cmath>

namespace {

// The window whose admitted run holds Code::ParJobRunning, if any.
Par* g_gateHolder = nullptr;

const QString kWaiting = QStringLiteral(
    "Waiting for previous Par window to finish. If there isn't another Par window working, click Start.");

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

// The decimal number at the start of a text; 0 when there is none.
double percentOf(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+))"));
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

// A name from par2's report that may be looked up inside a folder: never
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

}  // namespace

Par::Par() : platform::Window(Document, true), locks_(QSize(640, 233))
{
    setWindowTitle(QStringLiteral("PAR"));
    setContentSize(640, 233, true);
    body()->setMinimumSize(300, 140);
    body()->setMaximumSize(32000, 32000);
    QFont small = platform::Fonts::system(12);
    body()->setFont(small);

    QFont bold = small;
    bold.setBold(true);
    pbHelp = new QPushButton(QStringLiteral("Help"), body());
    pbHelp->setGeometry(6, 8, 69, 24);
    pbHelp->setFont(bold);
    pbStart = new QPushButton(QStringLiteral("Start"), body());
    pbStart->setGeometry(87, 8, 69, 24);
    pbStart->setFont(bold);
    pbStart->hide();
    pbSelectFile = new platform::FileDropButton(QStringLiteral("Select PAR File"), body());
    pbSelectFile->setGeometry(507, 9, 128, 24);
    pbSelectFile->setToolTip(QStringLiteral("You can also drop a PAR file here."));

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

    stStatus = new QLabel(QStringLiteral("Ready."), body());
    stStatus->setGeometry(6, 213, 549, 18);
    stStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Bar = new QProgressBar(body());
    Bar->setGeometry(5, 196, 627, 12);
    Bar->setRange(0, 100);
    Bar->setValue(0);
    Bar->setTextVisible(false);
    stTime = new QLabel(QStringLiteral("00:00:00"), body());
    stTime->setGeometry(576, 213, 54, 18);
    stTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    using E = platform::EdgeLocks;
    locks_.add(pbHelp, E::Left | E::Top);
    locks_.add(pbStart, E::Left | E::Top);
    locks_.add(pbSelectFile, E::Top | E::Right);
    locks_.add(List, E::Left | E::Top | E::Right | E::Bottom);
    locks_.add(stStatus, E::Left | E::Right | E::Bottom);
    locks_.add(Bar, E::Left | E::Right | E::Bottom);
    locks_.add(stTime, E::Right | E::Bottom);

    auto timer = [this](int period) {
        auto* t = new QTimer(this);
        t->setInterval(period);
        return t;
    };
    tPar = timer(1000);
    tWait = timer(1000);
    tDeleteOutput = timer(1000);
    tDeleteFiles = timer(5000);
    tLinger = timer(1000);
    connect(tPar, &QTimer::timeout, this, [this] { platform::guard(QStringLiteral("Par.tPar"), [this] { tPar_Action(); }); });
    connect(tWait, &QTimer::timeout, this,
            [this] { platform::guard(QStringLiteral("Par.tWait"), [this] { tWait_Action(); }); });
    connect(tDeleteOutput, &QTimer::timeout, this,
            [this] { platform::guard(QStringLiteral("Par.tDeleteOutput"), [this] { tDeleteOutput_Action(); }); });
    connect(tDeleteFiles, &QTimer::timeout, this,
            [this] { platform::guard(QStringLiteral("Par.tDeleteFiles"), [this] { tDeleteFiles_Action(); }); });
    connect(tLinger, &QTimer::timeout, this,
            [this] { platform::guard(QStringLiteral("Par.tLinger"), [this] { tLinger_Action(); }); });
    connect(pbStart, &QPushButton::clicked, this,
            [this] { platform::guard(QStringLiteral("Par.pbStart"), [this] { pbStart_Action(); }); });
    connect(pbSelectFile, &QPushButton::clicked, this,
            [this] { platform::guard(QStringLiteral("Par.pbSelectFile"), [this] { pbSelectFile_Action(); }); });
    pbSelectFile->dropped = [this](const QStringList& files) {
        platform::guard(QStringLiteral("Par.pbSelectFile"), [&] { pbSelectFile_DropObject(files); });
    };
    connect(pbHelp, &QPushButton::clicked, this,
            [this] { platform::guard(QStringLiteral("Par.pbHelp"), [this] { pbHelp_Action(); }); });

    // The poll timer runs from the start; its ticks do nothing until a run
    // has been set up.
    tPar->start();
    // Every run goes through a runner of this window, also when the
    // database could not be opened (only the geometry is lost then).
    sh = new platform::ToolRunner(this);
    Event_Open();
}

Par::~Par()
{
    if (g_gateHolder == this)
        g_gateHolder = nullptr;
}

Par* Par::newWindow()
{
    auto* w = new Par();
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    return w;
}

int Par::contentExtra() const { return menuBar() ? menuBar()->sizeHint().height() : 0; }

void Par::Event_Open()
{
    if (!db.open(Code::fGlobalDB)) {
        platform::Dialogs::message(QStringLiteral("Par.Open can't open Quorvane-64.sqlite database file."));
        return;
    }
    stTime->hide();
    QString cols;
    try {
        const db::Row row = db.first(QStringLiteral("Select * from Settings_Par"));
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
            cols = row.text(QStringLiteral("Cols"));
        }
    } catch (const db::Error&) {
        // A damaged geometry row leaves the form's geometry.
    }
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
    QFont buttons = platform::Fonts::system();
    pbSelectFile->setFont(buttons);
    buttons.setBold(true);
    pbHelp->setFont(buttons);
    pbStart->setFont(buttons);
}

void Par::SaveSize()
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
    db.exec(QStringLiteral("Update Settings_Par Set Top=?, Left=?, Height=?, Width=?, Cols=?"),
            {g.top(), g.left(), height, g.width(), platform::columnWidths(List)});
    t.commit();
}

void Par::bodyResized(const QSize& size) { locks_.apply(size); }

void Par::resizeEvent(QResizeEvent* event)
{
    platform::Window::resizeEvent(event);
    platform::guard(QStringLiteral("Par.Resized"), [this] { SaveSize(); });
}

void Par::closeEvent(QCloseEvent* event)
{
    platform::guard(QStringLiteral("Par.Close"), [this] {
        SaveSize();
        // The removal of source files belongs to the open window.
        tDeleteFiles->stop();
        // A run under way is not the window's to stop: par2 goes on, and so
        // does the hidden window that follows it to its verdict and releases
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

bool Par::runGoing() const
{
    return tWait->isActive() || tDeleteOutput->isActive() || (tPar->isActive() && TimerCallDone) || sh->isRunning();
}

void Par::tLinger_Action()
{
    if (runGoing())
        return;
    tLinger->stop();
    if (deleteWhenOver_)
        deleteLater();
}

// ---------------------------------------------------------------------------
// The run.

void Par::startWith(const QString& file, int fixPath)
{
    fInput = file;
    fRAR.clear();
    FixPath = fixPath;
    OpenDownloadsFolder = false;
    StartProcess();
}

void Par::OpenDocumentEvent(const QString& path)
{
    show();
    raise();
    startWith(path, 2);
}

void Par::StartProcess()
{
    {
        std::lock_guard<std::mutex> lock(Code::csPar);
        if (Code::ParJobRunning) {
            stStatus->setText(kWaiting);
            tWait->start();
            pbStart->show();
            return;
        }
        Code::ParJobRunning = true;
        g_gateHolder = this;
        pbStart->hide();
    }
    List->clear();
    List->repaint();
    stStatus->setText(QStringLiteral("File selected: ") + fileName(fInput));
    stStatus->repaint();

    if (!QFileInfo::exists(Code::fParApp)) {
        Code::WriteDebug(QStringLiteral("Par.StartProcess"), QStringLiteral("fParApp does not exist. Path = ") + Code::fParApp);
        platform::Desktop::beep();
        ParProblemMac* notice = ParProblemMac::instance();
        notice->show();
        notice->raise();
        return;
    }
    fOutput = Code::AppDataFolder + QStringLiteral("/unPar.txt");
    if (QFileInfo::exists(fOutput))
        QFile::remove(fOutput);
    tDeleteCount = 0;
    tDeleteOutput->start();
}

void Par::tWait_Action()
{
    if (Code::ParJobRunning)
        return;
    tWait->stop();
    StartProcess();
}

void Par::pbStart_Action()
{
    Code::ParJobRunning = false;
    g_gateHolder = nullptr;
    stStatus->setText(QStringLiteral("Starting..."));
}

void Par::tDeleteOutput_Action()
{
    if (QFileInfo::exists(fOutput)) {
        ++tDeleteCount;
        if (tDeleteCount > 60) {
            tDeleteOutput->stop();
            platform::Dialogs::message(QStringLiteral("Please go into your Quorvane folder and remove the unPar.txt file."));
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
    runDone_ = Done.size();
    runDotOne_ = DotOne.size();
    runAncillary_ = Ancillary.size();

    pbSelectFile->setEnabled(false);
    Bar->setValue(0);
    stTime->setText(QStringLiteral("00:00:00"));
    Deadline = platform::Clock::now().addSecs(15);
    tPar->setInterval(250);
    tPar->start();
    stStatus->setText(QStringLiteral("File selected: ") + fileName(fInput) + QStringLiteral(". Starting..."));
    stStatus->repaint();
    Attempts = 1;
    CallPar2Exe();
}

void Par::CallPar2Exe()
{
    QString input;
    if (FixPath == 1)
        input = Code::GetFixedPath(fInput);
    else if (FixPath == 2)
        input = Code::GetFixedPath2(fInput);
    sh->execute(Code::fParApp, {QStringLiteral("repair"), input}, fOutput);
}

void Par::tPar_Action()
{
    if (!TimerCallDone || !tPar->isActive())
        return;
    const QDateTime now = platform::Clock::now();
    if (now > Deadline) {
        const QFileInfo out(fOutput);
        if (!out.exists() || out.size() == 0) {
            if (sh->hasEnded()) {
                // par2 has finished without writing a word (it refused the
                // file): starting it again would give the same.
                endWithoutVerdict();
                return;
            }
            Deadline = now.addSecs(15);
            sh->close();
            ++Attempts;
            stStatus->setText(QStringLiteral("File selected: ") + fileName(fInput)
                              + QStringLiteral(". Trying to start par2. Attempt: ") + QString::number(Attempts));
            CallPar2Exe();
            return;
        }
    }
    TimerCallDone = false;
    try {
        ParsePar2();
    } catch (...) {
        TimerCallDone = true;
        throw;
    }
    TimerCallDone = true;
}

void Par::LoadLines()
{
    FileGrew = false;
    const QString path = Code::AppDataFolder + QStringLiteral("/unPar.txt");
    const QFileInfo info(path);
    const qint64 length = info.exists() ? info.size() : 0;
    if (FileLength >= length) {
        // par2 has ended: its last line will get no line end.
        if (lineCutter_.hasPending() && sh->hasEnded() && lineCutter_.flush(Lines))
            return;
        if (platform::Clock::now() > Deadline)
            endWithoutVerdict();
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

void Par::endWithoutVerdict()
{
    stStatus->setText(QStringLiteral("Process incomplete."));
    pbSelectFile->setEnabled(true);
    tPar->stop();
    if (Code::ParJobOpen && ParJob::isOpen())
        ParJob::existing()->ParWindowDone(QStringLiteral("Problem"), this);
    if (OpenDownloadsFolder)
        platform::Desktop::openFolder(Code::fDownloads.get());
    platform::Desktop::beep();
    // While par2 still runs it may yet write into the output file, so the
    // gate stays taken; once it has ended nothing holds the file.
    if (g_gateHolder == this && !sh->isRunning())
        releaseGate();
}

void Par::releaseGate()
{
    Code::ParJobRunning = false;
    if (g_gateHolder == this)
        g_gateHolder = nullptr;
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

void Par::ParsePar2()
{
    LoadLines();
    if (Lines.isEmpty()) {
        if (FileGrew) {
            int value = Bar->value();
            if (value >= 100)
                value = 0;
            value = static_cast<int>(value + (Bar->maximum() - value) * 0.1);
            Bar->setValue(value);
            Bar->repaint();
            const QString name = fileName(fInput);
            if (same(stStatus->text(), QStringLiteral("File selected: ") + name + QStringLiteral(". Starting..."))) {
                stStatus->setText(QStringLiteral("File selected: ") + name + QStringLiteral(". PAR processing in progress..."));
                stStatus->repaint();
            }
        }
        return;
    }
    for (qint64 j = LinesIndex + 1; j < Lines.size(); ++j) {
        LinesIndex = j;
        handleLine(Lines.at(j));
    }
    lookForVerdict();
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
                    fRAR = QFileInfo(fInput).absolutePath() + QLatin1Char('/') + name;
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

void Par::lookForVerdict()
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
    if (cleanUp)
        CleanUp = {runInput_, Done.mid(runDone_), DotOne.mid(runDotOne_), Ancillary.mid(runAncillary_)};
    if (good && !fRAR.isEmpty() && QFileInfo::exists(fRAR)) {
        auto* rar = new Rar();
        rar->setAttribute(Qt::WA_DeleteOnClose);
        rar->fInput = fRAR;
        if (DoDelete)
            rar->DoDelete = true;
        rar->FixPath = 2;
        rar->OpenDownloadsFolder = OpenDownloadsFolder;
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

bool Par::inDownloadsFolder(const QString& file) const
{
    return !file.isEmpty() && !Code::fDownloads.isEmpty()
        && folderKey(QFileInfo(file).absolutePath()) == folderKey(Code::fDownloads.get());
}

QString Par::inDownloads(const QString& name) const
{
    if (Code::fDownloads.isEmpty() || !plainName(name))
        return QString();
    const QString path = Code::fDownloads.get() + QLatin1Char('/') + name;
    return QFileInfo(path).isFile() ? path : QString();
}

void Par::DeleteTheFile(const QString& file)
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

void Par::DeleteParsWhenDone()
{
    const QString place = QStringLiteral("Par.DeleteParsWhenDone");
    auto removeNamed = [&](const QString& name, const QString& prefix) {
        const QString path = inDownloads(name);
        if (path.isEmpty())
            return;
        Code::WriteDebug(place, prefix + name);
        DeleteTheFile(path);
    };
    for (const QString& name : CleanUp.done)
        removeNamed(name, QStringLiteral("Deleting from Done() array: "));
    for (const QString& name : CleanUp.dotOne)
        removeNamed(name + QStringLiteral(".1"), QStringLiteral("Deleting from DotOne() array: "));
    for (const QString& name : CleanUp.ancillary)
        removeNamed(name, QStringLiteral("Deleting from Ancillary() array: "));

    // The set's base name: the input's name in front of ".volNN+MM.par2" or
    // ".par2".
    const QString n = fileName(CleanUp.input);
    const qsizetype vol = n.indexOf(QLatin1String(".vol"), 0, Qt::CaseInsensitive);
    QString base;
    if (vol >= 0) {
        if (n.indexOf(QLatin1String(".par2"), vol + 1, Qt::CaseInsensitive) >= 0)
            base = n.left(vol);
    } else {
        const qsizetype par2 = n.indexOf(QLatin1String(".par2"), 0, Qt::CaseInsensitive);
        if (par2 >= 0)
            base = n.left(par2);
    }
    if (!base.isEmpty()) {
        for (qsizetype i = 0; i < Code::GlobalAncillary.size();) {
            const QString entry = Code::GlobalAncillary.at(i);
            if (!entry.startsWith(base, Qt::CaseInsensitive)) {
                ++i;
                continue;
            }
            removeNamed(entry, QStringLiteral("Deleting from GlobalAncillary() array: "));
            Code::GlobalAncillary.removeAt(i);
        }
    }

    Code::WriteDebug(place, QStringLiteral("Process started with:") + n);
    auto removeInput = [&] {
        // Only the run's own input, and only where the set lies in the
        // Downloads folder.
        if (!inDownloadsFolder(CleanUp.input) || !QFileInfo(CleanUp.input).isFile())
            return;
        Code::WriteDebug(place, QStringLiteral("Deleting fInput: ") + n);
        DeleteTheFile(CleanUp.input);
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
    for (const QString& name : CleanUp.dotOne)
        if (!inDownloads(name + QStringLiteral(".1")).isEmpty())
            return;
    for (const QString& name : CleanUp.ancillary)
        if (!inDownloads(name).isEmpty())
            return;
    tDeleteFiles->stop();
    Code::WriteDebug(QStringLiteral("Par.tDeleteFiles"), QStringLiteral("All Par, Dot-1, and Ancillary files deleted."));
}

// ---------------------------------------------------------------------------
// The user's controls.

void Par::pbSelectFile_Action()
{
    const QString file = ChooseFile ? ChooseFile() : FileTypes::chooseFile(this, FileTypes::kSpecialAny);
    if (file.isEmpty())
        return;
    startWith(file, 1);
}

void Par::pbSelectFile_DropObject(const QStringList& files)
{
    if (files.isEmpty())
        return;
    startWith(files.first(), 1);
}

void Par::pbHelp_Action() { platform::Desktop::openUrl(Code::QuorvaneHomePage + QStringLiteral("help/par.html")); }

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
