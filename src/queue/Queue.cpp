/*
 * Builds the queue window and keeps its layout, size and button states in step with the run. The
 * constructor places the list, six buttons, the progress bar and the status label at fixed spots
 * in a 527x247 body, and records each spot with its anchor edges so that placeControls can move
 * them when the body is resized. Four timers drive the work: tLoad calls Load, tFeed runs the
 * feeder, FirstRunTimer blinks Import, and tGui polls the shared Code request flags. Event_Open
 * reads the stored geometry and column widths from the Settings table and loads the list, and
 * closing or resizing writes them back through SaveSize.
 */
#include "queue/Queue.h"

#include "core/Code.h"
#include "download/window/Downloader.h"
#include "platform/Attention.h"
#include "platform/Dialogs.h"
#include "platform/DropControls.h"
#include "platform/Fonts.h"
#include "platform/Guard.h"
#include "queue/QueueImportButton.h"
#include "queue/QueueList.h"
#include "queue/QueueText.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

namespace {

// The body's design size: placeControls subtracts it from the body's current size to get the
// offset that anchored controls follow.
constexpr int kFormWidth = 527;
constexpr int kFormHeight = 247;

// Bit flags that are OR-ed together into a Placement's anchors.
enum Anchor { Left = 1, Top = 2, Right = 4, Bottom = 8 };

}  // namespace

Queue::Queue() : platform::Window(Document, true)
{
    setWindowTitle(QStringLiteral("Queue"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setContentSize(kFormWidth, kFormHeight, true);

    // Each control is given its geometry now, and its design rectangle is kept, so every later
    // resize is worked out from the design spot rather than from wherever the control stands.
    auto place = [this](QWidget* w, int x, int y, int width, int height, int anchors) {
        w->setGeometry(x, y, width, height);
        placements_.push_back({w, QRect(x, y, width, height), anchors});
    };
    // All the buttons share one row: y = 183, height 22.
    auto button = [&](const QString& caption, int x, int width, int anchors) {
        auto* b = new QPushButton(caption, body());
        place(b, x, 183, width, 22, anchors);
        return b;
    };

    List = new QueueList(body());
    // Anchored on all four edges, so the list is the control that takes up the extra room on
    // resize.
    place(List, 0, 0, 527, 175, Left | Top | Right | Bottom);
    QFont listFont = platform::Fonts::system(12);
    List->setFont(listFont);

    pbHelp = button(QStringLiteral("Help"), 5, 62, Left | Bottom);
    QFont bold = pbHelp->font();
    bold.setBold(true);
    pbHelp->setFont(bold);
    pbHelp->setToolTip(QStringLiteral("Go to help page."));
    pbAdjust = button(QStringLiteral("Adjust"), 77, 62, Left | Bottom);
    pbAdjust->setToolTip(QStringLiteral("Adjust Filename"));
    // Clear, Clear All, Import Many and Import keep to the right edge, while Help and Adjust stay
    // on the left.
    pbClear = button(QStringLiteral("Clear"), 217, 62, Right | Bottom);
    pbClearAll = button(QStringLiteral("Clear All"), 285, 67, Right | Bottom);
    pbImportMany = button(QStringLiteral("Import Many"), 358, 96, Right | Bottom);
    // Import is a QueueImportButton, which takes drops, so it is made here rather than through the
    // button helper.
    pbImport = new QueueImportButton(QStringLiteral("Import"), body());
    place(pbImport, 460, 183, 62, 22, Right | Bottom);

    Bar1 = new QProgressBar(body());
    place(Bar1, 5, 212, 517, 12, Left | Right | Bottom);
    // The range stays 0..100 until SetupBar sets the maximum to the total part count.
    Bar1->setRange(0, 100);
    Bar1->setValue(0);
    Bar1->setTextVisible(false);
    Bar1->setToolTip(QStringLiteral("Overall Progress"));

    stStatus = new QLabel(QStringLiteral("Status:"), body());
    place(stStatus, 7, 228, 515, 16, Left | Right | Bottom);

    // The constructor starts only tGui. Event_Open may start FirstRunTimer, and StartFeeder starts
    // tFeed.
    tLoad = new QTimer(this);
    tLoad->setInterval(100);
    FirstRunTimer = new QTimer(this);
    FirstRunTimer->setInterval(1000);
    tGui = new QTimer(this);
    tGui->setInterval(500);
    tFeed = new QTimer(this);
    tFeed->setInterval(1000);

    connect(tLoad, &QTimer::timeout, this, [this] { Load(); });
    connect(FirstRunTimer, &QTimer::timeout, this, [this] { FirstRunTimer_Action(); });
    connect(tGui, &QTimer::timeout, this, [this] { tGui_Action(); });
    connect(tFeed, &QTimer::timeout, this, [this] { tFeed_Action(); });

    connect(pbHelp, &QPushButton::clicked, this, [this] { pbHelp_Action(); });
    connect(pbAdjust, &QPushButton::clicked, this, [this] { pbAdjust_Action(); });
    connect(pbClear, &QPushButton::clicked, this, [this] { pbClear_Action(); });
    connect(pbClearAll, &QPushButton::clicked, this, [this] { pbClearAll_Action(); });
    connect(pbImportMany, &QPushButton::clicked, this, [this] { pbImportMany_Action(); });
    connect(pbImport, &QPushButton::clicked, this, [this] { pbImport_Action(); });
    // A dropped file skips the chooser but still has to pass the same name and duplicate tests.
    pbImport->dropped = [this](const QStringList& files) { pbImport_DropObject(files); };
    pbImport_Open();

    // The list asks for every comparison, and List_CompareRows returns whether it handled the
    // column.
    List->compareRows = [this](const QTreeWidgetItem* a, const QTreeWidgetItem* b, int column, int& result) {
        return List_CompareRows(a, b, column, result);
    };
    // Only the key code is passed on, and List_KeyDown returns false for every key.
    List->keyDown = [this](QKeyEvent* event) { return List_KeyDown(event->key()); };
    connect(List, &QTreeWidget::itemSelectionChanged, this, [this] { List_Change(); });

    tGui->start();
    Event_Open();
    // opened_ is set last, so the resizes caused while opening, such as the setGeometry in
    // Event_Open, only re-place controls and do not write the size back.
    opened_ = true;
}

Queue::~Queue()
{
    tFeed->stop();
    tGui->stop();
}

void Queue::placeControls()
{
    // For example, a 627x347 body gives dw = dh = 100, which EdgeLocks::place applies to each
    // control according to its anchors.
    const int dw = body()->width() - kFormWidth;
    const int dh = body()->height() - kFormHeight;
    for (const Placement& p : placements_)
        p.control->setGeometry(platform::EdgeLocks::place(p.rect, p.anchors, dw, dh));
}

void Queue::Event_Open()
{
    platform::guard(QStringLiteral("Queue.Open"), [&] {
        // tFeed_Action queries db, so the feeder is stopped before db is opened.
        tFeed->stop();
        // A failed open only shows a message, and the opening goes on.
        if (!db.open(Code::fGlobalDB))
            platform::Dialogs::message(QStringLiteral("Can't open Quorvane-64.sqlite database file."));
        AdjustForMac();
        const db::Row row = db.first(QStringLiteral("Select * from Settings"));
        const qint64 storedTop = row.integer(QStringLiteral("QueueTop"));
        const qint64 storedLeft = row.integer(QStringLiteral("QueueLeft"));
        const qint64 storedHeight = row.integer(QStringLiteral("QueueHeight"));
        const qint64 storedWidth = row.integer(QStringLiteral("QueueWidth"));
        // A top of 0 or below becomes 70, and a left below 0 becomes 10 (0 is kept). A size below
        // the minimum hint takes the hint: a stored height of 50 against a hint of 120 gives 120.
        // Each value is capped at 32000 before the int cast.
        const int top = storedTop <= 0 ? 70 : static_cast<int>(qMin<qint64>(storedTop, 32000));
        const int left = storedLeft < 0 ? 10 : static_cast<int>(qMin<qint64>(storedLeft, 32000));
        const int height = storedHeight < minimumSizeHint().height() ? minimumSizeHint().height()
                                                          : static_cast<int>(qMin<qint64>(storedHeight, 32000));
        const int width = storedWidth < minimumSizeHint().width() ? minimumSizeHint().width()
                                                       : static_cast<int>(qMin<qint64>(storedWidth, 32000));
        setGeometry(left, top, width, height);

        // Other code reads columns by index: 1 Done?, 2 Total Parts, 3 Parts Done, 7 NZB File.
        List->setHeaderLabels(QStringLiteral("Filename\tDone?\tTotal Parts\tParts Done\tErrors\tNotes\tGroups\tNZB File")
                                  .split(QLatin1Char('\t')));
        for (int c = 0; c < QueueList::kColumns; ++c)
            List->headerItem()->setTextAlignment(c, QueueList::columnAlignment(c));

        const QVariant stored = row.value(QStringLiteral("QueueColWidths"));
        const QString widths = stored.toString();
        // Stored widths are used only when they are present, longer than one character and free of
        // '*'. SaveSize never stores a string with '*', so a default is used only when nothing
        // usable was saved.
        if (!stored.isNull() && !widths.isEmpty() && !widths.contains(QLatin1Char('*')) && widths.size() > 1)
            List->setColumnWidths(widths);
        else
            List->setColumnWidths(Code::ColWidthsQueue);

        Load();

        // The blinking of Import starts only on a first run with an empty queue, and repeats every
        // second until endFirstRunBlink stops it.
        if (Code::FirstRun && List->rowCount() == 0)
            FirstRunTimer->start();
    });
}

void Queue::SaveSize()
{
    platform::guard(QStringLiteral("Queue.SaveSize"), [&] {
        const QRect g = geometry();
        // A window with no real position or height yet is not saved. This matches Event_Open,
        // which would turn a stored top of 0 or below into 70 anyway.
        if (g.top() <= 0 || g.height() <= 0)
            return;
        // The geometry and the column widths are committed together in one transaction.
        db::Transaction t(db);
        db.exec(QStringLiteral("Update Settings Set QueueTop=?, QueueLeft=?, QueueHeight=?, QueueWidth=?"),
                {g.top(), g.left(), g.height(), g.width()});
        const QString widths = List->columnWidths();
        if (!widths.contains(QLatin1Char('*')))
            db.exec(QStringLiteral("Update Settings Set QueueColWidths=?"), {widths});
        t.commit();
    });
}

void Queue::AdjustForMac()
{
    platform::guard(QStringLiteral("Queue.AdjustForMac"), [&] {
        // The braced list needs a single element type, so the QueueImportButton is cast to
        // QPushButton*.
        for (QPushButton* b : {pbHelp, pbAdjust, pbClear, pbClearAll, static_cast<QPushButton*>(pbImport),
                               pbImportMany}) {
            QFont f = platform::Fonts::system(0, b->font().bold());
            b->setFont(f);
            b->setFixedHeight(20);
        }
        // The design rectangles are cut to 20 pixels as well; otherwise the next placeControls
        // would set a height of 22 against the fixed height of 20.
        for (Placement& p : placements_)
            if (qobject_cast<QPushButton*>(p.control))
                p.rect.setHeight(20);
        placeControls();
    });
}

void Queue::closeEvent(QCloseEvent* event)
{
    // The size is saved even when the close is then ignored below.
    Event_Close();
    // The window holds the run's feeder, its part counts and the decode
    // list: during a run closing only hides it, and the run goes on being
    // fed and counted until the user brings the window back.
    if (Code::Downloading) {
        event->ignore();
        hide();
        return;
    }
    QWidget::closeEvent(event);
}

void Queue::bodyResized(const QSize&)
{
    placeControls();
    // Before opening has finished, a resize only moves the controls.
    if (opened_)
        Event_Resized();
}

bool Queue::menuHandler(const QString& name)
{
    // Returning false tells the caller the name was not handled here.
    if (name != QLatin1String("mForceDecode"))
        return false;
    _mForceDecode_Action();
    return true;
}

void Queue::Event_Close()
{
    platform::guard(QStringLiteral("Queue.Close"), [&] { SaveSize(); });
}

void Queue::Event_Resized()
{
    platform::guard(QStringLiteral("Queue.Resized"), [&] { SaveSize(); });
}

void Queue::Event_Activate()
{
    platform::guard(QStringLiteral("Queue.Activate"), [&] {
        Downloader::RefreshOpen();
    });
}

void Queue::Event_Deactivate()
{
    platform::guard(QStringLiteral("Queue.Deactivate"), [&] {
        Downloader::RefreshOpen();
    });
}

void Queue::tGui_Action()
{
    // exchange(false) reads and clears each request in one step, so a request set between the read
    // and the clear is not lost. When both enable and disable are set in the same tick, disable
    // runs last and wins.
    if (Code::QueueEnable.exchange(false))
        EnableScreenOutsideRun();
    if (Code::QueueDisable.exchange(false))
        DisableScreen();
    if (Code::QueueLoad.exchange(false))
        Load();
    // This runs on every tick, so completions cut short are finished by the interface tick, as the
    // header requires.
    FinishMissedCompletions();
}

void Queue::DisableScreen()
{
    platform::guard(QStringLiteral("Queue.DisableScreen"), [&] {
        for (QPushButton* b : {static_cast<QPushButton*>(pbImport), pbImportMany, pbAdjust, pbClear, pbClearAll})
            b->setEnabled(false);
    });
}

void Queue::EnableScreen()
{
    platform::guard(QStringLiteral("Queue.EnableScreen"), [&] {
        for (QPushButton* b : {static_cast<QPushButton*>(pbImport), pbImportMany, pbAdjust, pbClear, pbClearAll})
            b->setEnabled(true);
    });
}

void Queue::EnableScreenOutsideRun()
{
    if (!Code::Downloading) {
        EnableScreen();
        return;
    }
    platform::guard(QStringLiteral("Queue.EnableScreen"), [&] {
        pbImport->setEnabled(true);
        pbImportMany->setEnabled(true);
        for (QPushButton* b : {pbAdjust, pbClear, pbClearAll})
            b->setEnabled(false);
    });
}

void Queue::UpdateFilesCount()
{
    platform::guard(QStringLiteral("Queue.UpdateFilesCount"), [&] {
        // repaint paints the label at once instead of waiting for the event loop.
        stStatus->setText(QStringLiteral("Files ready to decode=") + QString::number(DecodeStack.size()));
        stStatus->repaint();
    });
}

void Queue::SetupBar()
{
    platform::guard(QStringLiteral("Queue.SetupBar"), [&] {
        qint64 sum = 0;
        qint64 done = 0;
        // Columns 2 and 3 hold the total and done parts. TotalParts keeps the full 64-bit sum,
        // while the bar gets clamped values: a sum of 0 gives a maximum of 100 and an empty bar, a
        // sum above INT_MAX gives INT_MAX, and the value never exceeds the maximum.
        for (int r = 0; r < List->rowCount(); ++r) {
            sum += QueueText::IntVal(List->cell(r, 2));
            done += QueueText::IntVal(List->cell(r, 3));
        }
        TotalParts = sum;
        const auto clamp = [](qint64 v) { return static_cast<int>(qBound<qint64>(0, v, qint64(INT_MAX))); };
        Bar1->setMaximum(sum > 0 ? clamp(sum) : 100);
        Bar1->setValue(qMin(clamp(done), Bar1->maximum()));
        Bar1->repaint();
    });
}

void Queue::FirstRunTimer_Action()
{
    // Each 1-second tick toggles the attention state of Import, which makes it blink.
    platform::guard(QStringLiteral("Queue.FirstRunTimer.Action"), [&] { platform::Attention::toggle(pbImport); });
}

void Queue::disableDownloaderButtons()
{
    // Runs only when a Downloader window exists. With nothing queued, its Start and Check buttons
    // are disabled.
    if (Downloader* d = Downloader::existing()) {
        d->pbStart->setEnabled(false);
        d->pbCheck->setEnabled(false);
    }
}
