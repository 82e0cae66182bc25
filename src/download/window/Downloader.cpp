// The download window's form, its connection rows, its geometry and its
// window events.

#include "download/window/Downloader.h"

#include "app/Welcome.h"
#include "check/CheckFiles.h"
#include "core/Code.h"
#include "core/PartFile.h"
#include "platform/Attention.h"
#include "platform/DropControls.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/NewsSocket.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>

namespace {

// The form's design size: placeControls measures the window's growth from these to move anchored
// controls.
constexpr int kFormWidth = 739;
constexpr int kFormHeight = 115;
// Smallest size the window's body may be given.
constexpr int kMinWidth = 620;
constexpr int kMinHeight = 115;
// Where the server area stands in the window; row rects are kept in its
// coordinates.
constexpr int kCanvasLeft = 1;
// Row positions are worked out in form coordinates and have this subtracted to stand in the server
// area.
constexpr int kCanvasTop = 18;
constexpr int kCanvasWidth = 719;
// Height of one server row, and the scroll bar's single step.
constexpr int kRowPitch = 20;
// Left edge of the progress bar column; a file label widened for a message starts here, covering
// the bar's place.
constexpr int kBarLeft = 423;

// Works on a copy of the font and returns it; the caller's font is unchanged.
QFont sized(QFont f, int pixels, bool bold = false)
{
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

void paintBlue(QLabel* l)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 255));
    l->setPalette(p);
}

}  // namespace

// Controls are created before Event_Open, which uses them; opened_ is set last so resizes during
// construction do not reach Event_Resized and save a size.
Downloader::Downloader() : platform::Window(Document, true)
{
    setWindowTitle(QStringLiteral("Downloader"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setContentSize(kFormWidth, kFormHeight, true);
    body()->setMinimumSize(kMinWidth, kMinHeight);
    CreateControls();
    Event_Open();
    opened_ = true;
}

Downloader::~Downloader()
{
    // A window deleted without being closed must not leave a run behind.
    if (!closed_) {
        // Set first, so a close that Event_Close would do is not done twice, and Event_Close later
        // does nothing.
        closed_ = true;
        platform::guard(QStringLiteral("Downloader.Close"), [&] {
            Code::DownloaderOpen = false;
            Code::StopFlag = true;
            if (Code::Downloading) {
                for (int i = 0; i <= iServers; ++i)
                    if (connectionActive(i))
                        LogOff(i);
                // The last LogOff already ends the run; EndRun is called here only when no
                // connection was active to do so.
                if (Code::Downloading)
                    EndRun();
            }
        });
    }
    Code::DownloaderOpen = false;
    // Each row's polling timer is stopped so tScan_Action does not fire on a window being
    // destroyed.
    for (QTimer* t : tScan)
        t->stop();
}

// Each control is placed at its design rect now, and the rect and anchors are kept so
// placeControls can place it again after a resize.
void Downloader::place(QWidget* w, const QRect& r, int anchors)
{
    w->setGeometry(r);
    placements_.push_back({w, r, anchors});
}

void Downloader::CreateControls()
{
    QWidget* b = body();
    const QFont twelve = sized(font(), 12);
    const QFont heading = sized(font(), 12, true);

    auto label = [&](QWidget* parent, const QString& text, Qt::Alignment align) {
        auto* l = new QLabel(text, parent);
        l->setFont(twelve);
        l->setAlignment(align | Qt::AlignVCenter);
        return l;
    };
    // Buttons go straight into the body and are registered for anchoring; plain labels from the
    // label helper are placed by their callers.
    auto button = [&](const QString& caption, const QRect& r, int anchors) {
        auto* pb = new QPushButton(caption, b);
        pb->setFont(twelve);
        place(pb, r, anchors);
        return pb;
    };

    // Created in the form's order; the server area before its rows.
    pbHelp = button(QStringLiteral("Help"), QRect(6, 80, 62, 22), Left | Bottom);
    pbHelp->setFont(heading);
    pbHelp->setToolTip(QStringLiteral("Go to help page."));
    pbStart = button(QStringLiteral("Start"), QRect(599, 80, 62, 22), Right | Bottom);
    pbStop = button(QStringLiteral("Stop"), QRect(670, 80, 62, 22), Right | Bottom);

    // The server area stretches on all four sides; the row controls inside it are placed by
    // placeRows, not through placements_.
    ServersCanvas = new QWidget(b);
    ServersCanvas->setFocusPolicy(Qt::NoFocus);
    place(ServersCanvas, QRect(kCanvasLeft, kCanvasTop, kCanvasWidth, 46), Left | Top | Right | Bottom);

    // The template row, index 0.
    makeRow(0);
    // The template row carries the column captions rather than a server's figures.
    boxOn[0]->setChecked(false);
    stServerName[0]->setText(QStringLiteral("Server Name"));
    stErrors[0]->setText(QStringLiteral("0"));
    stMB[0]->setText(QStringLiteral("0"));
    stSpeed[0]->setText(QStringLiteral("0"));
    stFilename[0]->setText(QStringLiteral("Filename"));

    // Tracking is off, so the value changes, and the rows move, only when the thumb is let go; one
    // step scrolls one row.
    ScrollH = new QScrollBar(Qt::Vertical, b);
    place(ScrollH, QRect(722, 18, 16, 46), Top | Right | Bottom);
    ScrollH->setRange(0, 100);
    ScrollH->setValue(0);
    ScrollH->setSingleStep(kRowPitch);
    ScrollH->setPageStep(kRowPitch);
    ScrollH->setTracking(false);

    auto headingLabel = [&](const QString& text, const QRect& r, const QString& tip) {
        QLabel* l = label(b, text, Qt::AlignHCenter);
        l->setFont(heading);
        l->setToolTip(tip);
        place(l, r, Left | Top);
        return l;
    };
    StaticText1 = headingLabel(QStringLiteral("Server"), QRect(51, 3, 137, 14), QString());
    StaticText2 = headingLabel(QStringLiteral("State"), QRect(194, 3, 101, 14), QString());
    StaticText3 = headingLabel(QStringLiteral("Errors"), QRect(300, 3, 42, 14),
                               QStringLiteral("Number of errors on this connection."));
    StaticText4 = headingLabel(QStringLiteral("MB"), QRect(349, 3, 32, 14), QStringLiteral("Total megabytes downloaded."));
    StaticText5 = headingLabel(QStringLiteral("Speed"), QRect(385, 3, 40, 14), QStringLiteral("Speed (kbps)"));

    // A single-shot timer of 1 ms defers Refresh to the event loop after opening or activation.
    tRefresh = new QTimer(this);
    tRefresh->setSingleShot(true);
    tRefresh->setInterval(1);
    // Fires every two seconds once started; it is the only timer started in CreateControls.
    tResume = new QTimer(this);
    tResume->setInterval(2000);
    // Toggles attention on the Start button every second on a first run, until Check is pressed.
    FirstRunTimer = new QTimer(this);
    FirstRunTimer->setInterval(1000);
    tTime = new QTimer(this);
    tTime->setInterval(1000);

    stOverAllSpeed = label(b, QStringLiteral("0"), Qt::AlignLeft);
    paintBlue(stOverAllSpeed);
    stOverAllSpeed->setToolTip(QStringLiteral("Combined speed of all connections."));
    place(stOverAllSpeed, QRect(365, 85, 60, 16), Left | Bottom);
    StaticText6 = label(b, QStringLiteral("Combined speed (Kbps):"), Qt::AlignRight);
    place(StaticText6, QRect(230, 85, 130, 16), Left | Bottom);
    stTimeLeft = label(b, QStringLiteral("00:00:00"), Qt::AlignLeft);
    paintBlue(stTimeLeft);
    place(stTimeLeft, QRect(179, 85, 49, 16), Left | Bottom);
    StaticText7 = label(b, QStringLiteral("Estimated time left:"), Qt::AlignRight);
    place(StaticText7, QRect(71, 85, 103, 16), Left | Bottom);
    pbCheck = button(QStringLiteral("Check"), QRect(528, 80, 62, 22), Right | Bottom);
    pbCheck->setToolTip(QStringLiteral("See if files are present on your server(s)"));

    tFeed = new QTimer(this);
    tFeed->setInterval(500);

    connect(pbHelp, &QPushButton::clicked, this, [this] { pbHelp_Action(); });
    connect(pbStart, &QPushButton::clicked, this, [this] { pbStart_Action(); });
    connect(pbStop, &QPushButton::clicked, this, [this] { pbStop_Action(); });
    connect(pbCheck, &QPushButton::clicked, this, [this] { pbCheck_Action(); });
    connect(ScrollH, &QScrollBar::valueChanged, this, [this] { ScrollH_ValueChanged(); });
    connect(tRefresh, &QTimer::timeout, this, [this] { tRefresh_Action(); });
    connect(tResume, &QTimer::timeout, this, [this] { tResume_Action(); });
    connect(FirstRunTimer, &QTimer::timeout, this, [this] { FirstRunTimer_Action(); });
    connect(tTime, &QTimer::timeout, this, [this] { tTime_Action(); });
    connect(tFeed, &QTimer::timeout, this, [this] { tFeed_Action(); });
    // Started last, after every timer's handler is connected.
    tResume->start();
}

// Every row control lives in the server area; its rect is recorded with the stretch flag and
// placed at once, taking the current scroll into account.
void Downloader::makeRow(int i)
{
    const QFont twelve = sized(font(), 12);
    // Row 0 is the form's template row; later rows stand 20 pixels apart,
    // with box and bar a pixel off the template's offsets.
    const int top = 20 + kRowPitch * i - kCanvasTop;
    // Row 0's top is 20 − 18 = 2 in the server area and row 1's is 22; the box sits 1 pixel lower
    // on later rows, the bar at 4 on row 0 and 3 below later rows.
    const int boxTop = top + (i == 0 ? 0 : 1);
    const int barTopInCanvas = top + (i == 0 ? 4 : 3);
    // Labels are shown explicitly because rows added after the server area is visible would
    // otherwise stay hidden.
    auto rowLabel = [&](const QString& text, int left, int width, Qt::Alignment align, bool stretch) {
        auto* l = new QLabel(text, ServersCanvas);
        l->setFont(twelve);
        l->setAlignment(align | Qt::AlignVCenter);
        RowPlacement p{l, QRect(left - kCanvasLeft, top, width, 20), stretch};
        rowPlacements_.push_back(p);
        placeRowControl(p);
        l->show();
        return l;
    };

    QLabel* name = rowLabel(QString(), 90, 93, Qt::AlignLeft, false);
    // The state column reaches 10 pixels into the gaps on either side, so
    // that "Suspended for 55 min" reads whole; its centre stays under the
    // "State" heading.
    QLabel* state = rowLabel(QStringLiteral("Ready."), 184, 121, Qt::AlignHCenter, false);
    auto* bar = new QProgressBar(ServersCanvas);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    {
        RowPlacement p{bar, QRect(kBarLeft - kCanvasLeft, barTopInCanvas, 100, 12), false};
        rowPlacements_.push_back(p);
        placeRowControl(p);
        bar->show();
    }
    // The file column keeps the width the template's column has now.
    int fileWidth = 186;
    if (i > 0)
        if (RowPlacement* t = rowPlacement(stFilename[0]))
            fileWidth = t->rect.width();
    // Only the file column stretches, so the row's extra width on a wider window all goes to the
    // file name.
    QLabel* file = rowLabel(QString(), 528, fileWidth, Qt::AlignLeft, true);

    // Each row owns a socket and a one-second polling timer, both parented to the window.
    auto* socket = new platform::NewsSocket(this);
    socket->setConnectionType(1);
    socket->setSecure(false);
    auto* poll = new QTimer(this);
    poll->setInterval(1000);

    auto* box = new QCheckBox(QStringLiteral("On"), ServersCanvas);
    box->setFont(twelve);
    {
        RowPlacement p{box, QRect(17 - kCanvasLeft, boxTop, 40, 17), false};
        rowPlacements_.push_back(p);
        placeRowControl(p);
        box->show();
    }
    QLabel* errors = rowLabel(QString(), 305, 32, Qt::AlignHCenter, false);
    QLabel* mb = rowLabel(QString(), 346, 32, Qt::AlignHCenter, false);
    QLabel* speed = rowLabel(QString(), 387, 32, Qt::AlignHCenter, false);

    // Every per-row vector gets this row's control at index i, and the handlers below capture i,
    // so rows must be made in order 0, 1, 2 with each vector's size equal to i.
    stServerName.push_back(name);
    stState.push_back(state);
    Bar.push_back(bar);
    stFilename.push_back(file);
    News.push_back(socket);
    tScan.push_back(poll);
    boxOn.push_back(box);
    stErrors.push_back(errors);
    stMB.push_back(mb);
    stSpeed.push_back(speed);
    // Kept in form coordinates (server-area top plus 18): row 0 gives 24, row 1 gives 43, row 2
    // gives 63.
    barTops_.push_back(barTopInCanvas + kCanvasTop);

    connect(socket, &platform::NewsSocket::dataAvailable, this, [this, i] { News_DataAvailable(i); });
    connect(socket, &platform::NewsSocket::error, this, [this, i](int) { News_Error(i); });
    connect(poll, &QTimer::timeout, this, [this, i] { tScan_Action(i); });
    connect(box, &QCheckBox::toggled, this, [this, i] { boxOn_Action(i); });
}

// Linear search over all row placements; returns null for a control that is not a row control.
Downloader::RowPlacement* Downloader::rowPlacement(QWidget* w)
{
    for (RowPlacement& p : rowPlacements_)
        if (p.control == w)
            return &p;
    return nullptr;
}

// An index outside the recorded rows gives 0.
int Downloader::barTop(int i) const { return i >= 0 && i < static_cast<int>(barTops_.size()) ? barTops_[i] : 0; }

// A stretching control gains whatever the server area has grown past 719 pixels: at 819 the file
// column goes from 186 to 286; qMax keeps the width from going negative when the area is narrower.
void Downloader::placeRowControl(const RowPlacement& p)
{
    QRect r = p.rect;
    if (p.stretch)
        r.setWidth(qMax(0, r.width() + ServersCanvas->width() - kCanvasWidth));
    // A label showing a message keeps its right edge but starts at the bar's column, so it covers
    // the bar.
    if (wideFiles_.contains(p.control))
        r.setLeft(kBarLeft - kCanvasLeft);
    // Rows move up by the scroll offset; the recorded rects themselves never change with
    // scrolling.
    r.translate(0, -ServersCanvasScrollY);
    p.control->setGeometry(r);
}

void Downloader::placeRows()
{
    for (const RowPlacement& p : rowPlacements_)
        placeRowControl(p);
}

void Downloader::placeControls()
{
    // Growth of the body beyond the design size, handed to EdgeLocks with each control's anchors;
    // rows are placed after, against the server area's new size.
    const int dw = body()->width() - kFormWidth;
    const int dh = body()->height() - kFormHeight;
    for (const Placement& p : placements_)
        p.control->setGeometry(platform::EdgeLocks::place(p.rect, p.anchors, dw, dh));
    placeRows();
}

void Downloader::bodyResized(const QSize&)
{
    placeControls();
    // Until construction has finished, a resize only places controls.
    if (opened_)
        Event_Resized();
}

void Downloader::closeEvent(QCloseEvent* event)
{
    Event_Close();
    QWidget::closeEvent(event);
}

void Downloader::Refresh()
{
    update();
    repaint();
}

void Downloader::RefreshOpen()
{
    // Refreshes only when the window is flagged open and exists.
    if (Code::DownloaderOpen && isOpen())
        existing()->Refresh();
}

// ---------------------------------------------------------------------------
// Window events

void Downloader::Event_Open()
{
    platform::guard(QStringLiteral("Downloader.Open"), [&] {
        // Feeding stops while the window opens.
        tFeed->stop();
        Code::DownloaderOpen = true;
        // A database that fails to open only brings up a message; the settings are still read and
        // the window still opens.
        if (!db.open(Code::fGlobalDB))
            platform::Dialogs::message(QStringLiteral("Can't open Quorvane-64.sqlite database file."));
        const db::Row row = db.first(QStringLiteral("Select * from Settings"));
        const qint64 storedTop = row.integer(QStringLiteral("DownloaderTop"));
        const qint64 storedLeft = row.integer(QStringLiteral("DownloaderLeft"));
        const qint64 storedHeight = row.integer(QStringLiteral("DownloaderHeight"));
        const qint64 storedWidth = row.integer(QStringLiteral("DownloaderWidth"));
        const QSize minimum = minimumSizeHint();
        // Stored geometry is clamped: a top under 1 becomes 70, a left under 0 becomes 10, a
        // height or width under the minimum becomes the minimum, and all are capped at 32000.
        const int top = storedTop < 1 ? 70 : static_cast<int>(qMin<qint64>(storedTop, 32000));
        const int left = storedLeft < 0 ? 10 : static_cast<int>(qMin<qint64>(storedLeft, 32000));
        const int height = storedHeight < minimum.height() ? minimum.height()
                                                            : static_cast<int>(qMin<qint64>(storedHeight, 32000));
        const int width = storedWidth < minimum.width() ? minimum.width()
                                                         : static_cast<int>(qMin<qint64>(storedWidth, 32000));
        setGeometry(left, top, width, height);
        pbStop->setEnabled(false);
        LoadServers();
        tRefresh->start();
        AdjustForMac();
        // On a first run the Start button is made to blink until Check is pressed.
        if (Code::FirstRun)
            FirstRunTimer->start();
    });
}

void Downloader::Event_Close()
{
    if (closed_)
        return;
    // Shared with the destructor, so the run is ended only once whichever comes first.
    closed_ = true;
    platform::guard(QStringLiteral("Downloader.Close"), [&] {
        // The size is saved before the connections are torn down.
        SaveSize();
        Code::DownloaderOpen = false;
        Code::StopFlag = true;
        // The window and its connections go now: a run still on ends here,
        // its parts handed back, rather than being left marked as running.
        if (Code::Downloading) {
            for (int i = 0; i <= iServers; ++i)
                if (connectionActive(i)) {
                    // With the state no longer "Suspended", LogOff counts even a suspended
                    // connection as having left the run for good.
                    aServers[i]->State = QStringLiteral("Stop");
                    LogOff(i);
                }
            // The last active connection's LogOff already ends the run; this covers a run with
            // none active.
            if (Code::Downloading)
                EndRun();
        }
    });
}

void Downloader::Event_Activate()
{
    // A 1 ms single shot repaints once the activation has been handled.
    platform::guard(QStringLiteral("Downloader.Activate"), [&] { tRefresh->start(); });
}

void Downloader::Event_Deactivate()
{
    platform::guard(QStringLiteral("Downloader.Deactivate"), [&] { tRefresh->start(); });
}

void Downloader::tRefresh_Action()
{
    platform::guard(QStringLiteral("Downloader.tRefresh.Action"), [&] { Refresh(); });
}

void Downloader::FirstRunTimer_Action()
{
    platform::guard(QStringLiteral("Downloader.FirstRunTimer.Action"),
                    [&] { platform::Attention::toggle(pbStart); });
}

void Downloader::pbCheck_Action()
{
    platform::guard(QStringLiteral("pbCheck.Action"), [&] {
        // Pressing Check ends the first-run blinking of Start.
        if (FirstRunTimer->isActive()) {
            FirstRunTimer->stop();
            platform::Attention::end(pbStart);
        }
        CheckFiles::instance()->show();
    });
}

void Downloader::pbHelp_Action()
{
    platform::Desktop::openUrl(MakerPage(QStringLiteral("/usenet/quorvane/downloader?source=Quorvane")));
}

// ---------------------------------------------------------------------------
// Geometry and row layout

void Downloader::SaveSize()
{
    platform::guard(QStringLiteral("Downloader.SaveSize"), [&] {
        const QRect g = geometry();
        // A geometry with a top or height under 1 is not stored.
        if (g.top() < 1 || g.height() < 1)
            return;
        db::Transaction t(db);
        // The update has no condition, so it writes these four values into every row of Settings,
        // inside one transaction.
        db.exec(QStringLiteral("Update Settings Set DownloaderTop=?, DownloaderLeft=?, DownloaderHeight=?, "
                               "DownloaderWidth=?"),
                {g.top(), g.left(), g.height(), g.width()});
        t.commit();
    });
}

void Downloader::Event_Resized()
{
    platform::guard(QStringLiteral("Downloader.Resized"), [&] {
        // Every resize stores the new size at once.
        SaveSize();
        ServersCanvas->update();
        if (!DoneLoading)
            return;
        // Whole rows that fit: a 46-pixel server area shows 2.
        ServerRowsVisible = ServersCanvas->height() / kRowPitch;
        if (ServerRows <= ServerRowsVisible) {
            ScrollH->setValue(0);
            // setValue emits no change when the value is already 0, so the handler is called
            // directly to bring rows back to the top.
            ScrollH_ValueChanged();  // also when the value was 0 already
            ScrollH->setEnabled(false);
        } else {
            ScrollH->setEnabled(true);
        }
        // A page scrolls one row fewer than fit: with 3 visible rows, 40 pixels.
        ScrollH->setPageStep((ServerRowsVisible - 1) * kRowPitch);
        AdjustControls();
    });
}

void Downloader::ScrollH_ValueChanged()
{
    platform::guard(QStringLiteral("Downloader.ScrollH.ValueChanged"), [&] {
        // Nothing is placed again when the offset has not changed; Event_Resized relies on this
        // when calling it directly.
        if (ServersCanvasScrollY == ScrollH->value())
            return;
        ServersCanvasScrollY = ScrollH->value();
        placeRows();
        ServersCanvas->update();
    });
}

void Downloader::AdjustControls()
{
    platform::guard(QStringLiteral("Downloader.AdjustControls"), [&] {
        const int h = ServersCanvas->height();
        const int y = ServersCanvasScrollY;
        for (int i = 0; i <= iServers; ++i) {
            const int b = barTop(i);
            // A row shows while its bar top is above the server area's height plus scroll plus 5,
            // and below scroll plus 20: with height 46 and scroll 0, rows 0 (24) and 1 (43) show
            // and row 2 (63) is hidden.
            const bool shown = !(b > h + y + 5 || b <= y + 20);
            for (QWidget* w : {static_cast<QWidget*>(boxOn[i]), static_cast<QWidget*>(stServerName[i]),
                               static_cast<QWidget*>(stState[i]), static_cast<QWidget*>(stErrors[i]),
                               static_cast<QWidget*>(stMB[i]), static_cast<QWidget*>(stSpeed[i]),
                               static_cast<QWidget*>(stFilename[i]), static_cast<QWidget*>(Bar[i])})
                w->setVisible(shown && !(w == Bar[i] && wideFiles_.contains(stFilename[i])));
        }
        update();
    });
}

void Downloader::AdjustForMac()
{
    platform::guard(QStringLiteral("Downloader.AdjustForMac"), [&] {
        // The scroll bar is hidden from then on; Event_Resized still sets its value and page step.
        ScrollH->hide();
        for (int i = 0; i <= iServers; ++i)
            if (RowPlacement* p = rowPlacement(stSpeed[i])) {
                // The speed column moves 3 pixels left and gains 2 in width; it is row-placed, so
                // it is moved at once.
                p->rect = QRect(p->rect.left() - 3, p->rect.top(), p->rect.width() + 2, p->rect.height());
                placeRowControl(*p);
            }
        // QRect::adjust moves left and top by dx, dy and right and bottom by dx + dwidth, dy +
        // dheight, so the control moves by dx, dy and grows by dwidth, dheight.
        auto shift = [&](QWidget* w, int dx, int dy, int dwidth, int dheight) {
            for (Placement& p : placements_)
                if (p.control == w)
                    p.rect.adjust(dx, dy, dx + dwidth, dy + dheight);
        };
        // Buttons take the window's font at its own size instead of the 12-pixel face
        // CreateControls gave them.
        QFont system = font();
        for (QPushButton* b : {pbCheck, pbHelp, pbStart, pbStop}) {
            for (Placement& p : placements_)
                if (p.control == b)
                    p.rect.setHeight(20);
            shift(b, 0, 1, 0, 0);
            // The system face at its own size; Help stays bold as its form has it.
            QFont f = system;
            f.setBold(b->font().bold());
            b->setFont(f);
        }
        shift(pbCheck, 10, 0, 0, 0);
        shift(pbStart, 5, 0, 0, 0);
        for (QLabel* l : {StaticText6, StaticText7, stTimeLeft, stOverAllSpeed})
            l->setFont(sized(l->font(), 11));
        shift(StaticText7, -2, 0, 5, 0);
        shift(stTimeLeft, 3, 0, 4, 0);
        shift(StaticText6, -1, 0, 11, 0);
        shift(stOverAllSpeed, 8, 0, 10, 0);
        // The changed design rects take effect only here, where every anchored control is placed
        // again.
        placeControls();
    });
}

// ---------------------------------------------------------------------------
// Helpers

bool Downloader::stateIs(int i, const char* state) const
{
    // State names match without regard to case; a row with no connection never matches.
    return hasConnection(i) && aServers[i]->State.compare(QLatin1String(state), Qt::CaseInsensitive) == 0;
}

qint64 Downloader::errorCount(int i) const
{
    // Only the leading digits count: "12 (3)" gives 12, and empty or non-numeric text gives 0
    // because the conversion of an empty string fails.
    const QString text = stErrors[i]->text().trimmed();
    qsizetype n = 0;
    while (n < text.size() && text.at(n).isDigit())
        ++n;
    bool ok = false;
    const qint64 count = text.left(n).toLongLong(&ok);
    return ok ? count : 0;
}

void Downloader::showState(int i, const QString& text)
{
    // Repainted at once so the state shows before the caller goes on.
    stState[i]->setText(text);
    stState[i]->repaint();
}

void Downloader::showFile(int i, const QString& text)
{
    QLabel* file = stFilename[i];
    file->setToolTip(QString());
    // Returns true only when the label was widened for a message; it then goes back to its column,
    // and the bar shows again only if the label itself is not hidden by scrolling.
    if (wideFiles_.remove(file)) {
        if (RowPlacement* p = rowPlacement(file))
            placeRowControl(*p);
        Bar[i]->setVisible(!file->isHidden());
    }
    file->setText(text);
}

void Downloader::showMessage(int i, const QString& text)
{
    QLabel* file = stFilename[i];
    // A server's reply ends with its line end, which would make a second
    // line that the row's height cuts in half.
    QString line = text;
    // Cut at the first CR or LF: "abc\r\ndef" shows as "abc", while the tooltip keeps the whole
    // trimmed text.
    const qsizetype end = line.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
    if (end >= 0)
        line.truncate(end);
    file->setText(line.trimmed());
    file->setToolTip(text.trimmed());
    // Widening is done once per message spell; raise puts the label above the bar it now covers.
    if (!wideFiles_.contains(file)) {
        wideFiles_.insert(file);
        if (RowPlacement* p = rowPlacement(file))
            placeRowControl(*p);
        Bar[i]->setVisible(false);
        file->raise();
    }
}

bool Downloader::connectionActive(int i) const
{
    // A connection counts as active while its polling timer runs or while it is suspended, which
    // stops that timer.
    return tScan[i]->isActive() || stateIs(i, "Suspended");
}

QString Downloader::PartFileName(const Part& part) { return PartFile::Name(part.Filename, part.Number); }

QString Downloader::LookaheadText(int i) const
{
    // A misbehaving server's reply could be megabytes long; the log and the
    // help tag get its start.
    constexpr qsizetype kExcerpt = 1024;
    const QByteArray& data = News[i]->lookahead();
    // Read as Latin-1, so every byte maps to one character whatever the reply holds; only the
    // first 1024 bytes are taken.
    return QString::fromLatin1(data.constData(), qMin(data.size(), kExcerpt));
}
