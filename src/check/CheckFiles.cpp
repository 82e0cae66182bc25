// The Check Files window: its form, opening and closing, the servers and
// their connections, geometry and help.

#include "check/CheckFiles.h"

#include "check/CheckList.h"
#include "config/servers/SitePages.h"
#include "core/Code.h"
#include "core/ServerRecord.h"
#include "download/window/Downloader.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Fonts.h"
#include "platform/Guard.h"
#include "platform/NewsSocket.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {

// Design size of the body in pixels. layout_ is given this size, and the controls below are placed
// at fixed positions inside it.
constexpr int kFormWidth = 640;
constexpr int kFormHeight = 290;
// Smallest body size. The stored-height floor in Event_Open adds the menu bar's height to
// kMinHeight when there is a menu bar.
constexpr int kMinWidth = 320;
constexpr int kMinHeight = 149;
// Caps the saved position and size that are read back, and is the window's maximum size in both
// directions.
constexpr int kMaxSize = 32000;

// The Downloader window, opened again when it was closed meanwhile.
Downloader* downloader()
{
    // Read before instance() is called, so the decision to show reflects the Downloader's state
    // from before that call.
    const bool wasOpen = Downloader::isOpen();
    Downloader* d = Downloader::instance();
    if (!wasOpen)
        d->show();
    return d;
}

// Clamps in 64 bits before the int cast, so a huge or negative stored value cannot wrap. For
// example, width 50 with minimum 320 gives 320, and 100000 gives 32000.
int clampSize(qint64 value, int minimum)
{
    return static_cast<int>(std::clamp<qint64>(value, minimum, kMaxSize));
}

}  // namespace

CheckFiles::CheckFiles() : platform::Window(Document, true)
{
    setWindowTitle(QStringLiteral("Check Files"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setContentSize(kFormWidth, kFormHeight, true);
    body()->setMinimumSize(kMinWidth, kMinHeight);
    setMaximumSize(kMaxSize, kMaxSize);
    QWidget* b = body();

    List = new CheckList(b);
    List->setGeometry(0, 0, 640, 232);
    QFont listFont = platform::Fonts::system(12);
    List->setFont(listFont);

    bar = new QProgressBar(b);
    bar->setGeometry(7, 241, 626, 12);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setToolTip(QStringLiteral("Overall Progress"));

    stStatus = new QLabel(QStringLiteral("Loading files..."), b);
    stStatus->setGeometry(7, 259, 498, 16);
    QFont statusFont = platform::Fonts::system(12);
    stStatus->setFont(statusFont);
    stStatus->setTextInteractionFlags(Qt::NoTextInteraction);

    pbStop = new QPushButton(QStringLiteral("Stop"), b);
    pbStop->setGeometry(508, 261, 60, 24);
    pbStop->setAutoDefault(false);
    pbHelp = new QPushButton(QStringLiteral("Help"), b);
    pbHelp->setGeometry(573, 261, 60, 24);
    pbHelp->setAutoDefault(false);
    pbHelp->setToolTip(QStringLiteral("Read why checking files is a good idea."));

    // The form's socket; LoadServers makes the others like it.
    auto* socket = new platform::NewsSocket(this);
    // Starts plain. LoadServers copies this socket's security and connection type to each socket
    // it makes, and LoadFiles later sets every socket's address, port and security from its
    // server.
    socket->setSecure(false);
    // Each lambda captures its socket so the handler knows which connection the signal came from,
    // and indexOf maps it back to its index i.
    connect(socket, &platform::NewsSocket::dataAvailable, this, [this, socket] { news_DataAvailable(socket); });
    connect(socket, &platform::NewsSocket::error, this, [this, socket](int) { news_Error(socket); });
    // This socket is news[0], for connection 0. LoadServers adds sockets only for indices above 0,
    // which keeps news[i] aligned with the per-connection lists.
    news.push_back(socket);

    // Single shot, 100 ms after Event_Open starts it, so LoadFiles runs from the event loop and
    // not inside the constructor.
    LoadTimer = new QTimer(this);
    LoadTimer->setInterval(100);
    LoadTimer->setSingleShot(true);
    // Repeats every second; LoadFiles starts it as the connections begin.
    tDeadline = new QTimer(this);
    tDeadline->setInterval(1000);

    connect(LoadTimer, &QTimer::timeout, this, [this] { LoadTimer_Action(); });
    connect(tDeadline, &QTimer::timeout, this, [this] { tDeadline_Action(); });
    connect(pbStop, &QPushButton::clicked, this, [this] { pbStop_Action(); });
    connect(pbHelp, &QPushButton::clicked, this, [this] { pbHelp_Action(); });
    // List's sort asks this form to compare two rows. List_CompareRows returns false for the
    // columns it does not handle.
    List->compareRows = [this](const QTreeWidgetItem* a, const QTreeWidgetItem* b, int column, int& result) {
        return List_CompareRows(a, b, column, result);
    };

    layout_.setDesign(QSize(kFormWidth, kFormHeight));
    // Runs before the controls are added to layout_, so the buttons have already been moved by
    // AdjustForMac, and the window may have taken its stored geometry, when layout_ takes them.
    Event_Open();

    using L = platform::EdgeLocks;
    // The list stretches both ways, the bar and status line stretch across and keep to the bottom,
    // and the buttons keep to the bottom right.
    layout_.add(List, L::Left | L::Top | L::Right | L::Bottom);
    layout_.add(bar, L::Left | L::Right | L::Bottom);
    layout_.add(stStatus, L::Left | L::Right | L::Bottom);
    layout_.add(pbStop, L::Right | L::Bottom);
    layout_.add(pbHelp, L::Right | L::Bottom);
    // Applies the layout to the current body size, which may differ from the design once
    // Event_Open has restored a stored geometry.
    layout_.apply(body()->size());
}

CheckFiles::~CheckFiles()
{
    LoadTimer->stop();
    tDeadline->stop();
}

// Disables the Downloader's Start and Check while this window is open; Event_Close turns them back
// on. If a settings row is read, its geometry and column widths are applied, then the servers are
// loaded and the load timer is started. If no row is read, the window stays idle.
void CheckFiles::Event_Open()
{
    try {
        Downloader* d = downloader();
        d->pbStart->setEnabled(false);
        d->pbCheck->setEnabled(false);
    } catch (...) {
    }
    AdjustForMac();
    List->setHeaderLabels(
        QStringLiteral("Filename\tParts Needed\tParts Found on Server(s)\tParts Missing").split(QLatin1Char('\t')));
    for (int c = 0; c < CheckList::kColumns; ++c)
        List->headerItem()->setTextAlignment(c, (c == 0 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
    List->setColumnWidths(Code::ColWidthsCheckFiles);

    // A failed open only shows a message; the method still goes on to query Settings.
    if (!db.open(Code::fGlobalDB))
        platform::Dialogs::message(QStringLiteral("Can't open Quorvane-64.sqlite database file."));
    try {
        const db::Row row = db.first(QStringLiteral("Select * from Settings"));
        // A row with no columns counts as no settings, so neither the servers nor the load timer
        // start.
        if (row.columnCount() == 0)
            return;
        const qint64 top = row.integer(QStringLiteral("CheckFilesTop"));
        const qint64 left = row.integer(QStringLiteral("CheckFilesLeft"));
        const qint64 height = row.integer(QStringLiteral("CheckFilesHeight"));
        const qint64 width = row.integer(QStringLiteral("CheckFilesWidth"));
        const QVariant cols = row.value(QStringLiteral("CheckFilesCols"));

        const QString widths = cols.toString();
        // Stored widths are used only when they are non-null, at least two characters long and
        // contain no '*'. Otherwise the defaults are used.
        if (!cols.isNull() && !widths.isEmpty() && !widths.contains(QLatin1Char('*')) && widths.size() >= 2)
            List->setColumnWidths(widths);
        else
            List->setColumnWidths(Code::ColWidthsCheckFiles);

        // A left of 0 is kept, but top must be positive: a negative left becomes 10 and a top of 0
        // or less becomes 70. For example, height 50 with no menu bar becomes 149, and width
        // 100000 becomes 32000.
        setGeometry(left >= 0 ? static_cast<int>(qMin<qint64>(left, kMaxSize)) : 10,
                    top > 0 ? static_cast<int>(qMin<qint64>(top, kMaxSize)) : 70, clampSize(width, kMinWidth),
                    clampSize(height, kMinHeight + (menuBar() ? menuBar()->sizeHint().height() : 0)));

        // Servers are loaded before the timer starts, so LoadFiles finds iServers, aServers and
        // news already filled.
        LoadServers();
        LoadTimer->start();
    } catch (...) {
        // An unreadable settings row leaves the window idle.
    }
}

// Rebuilds the per-connection lists, with one entry per connection of each active server in Name
// order, so a server with Connections 3 takes three consecutive indices. Every time stamp gets the
// same moment.
void CheckFiles::LoadServers()
{
    const QDateTime moment = platform::Clock::now();
    aServers.clear();
    aLastResponse.clear();
    aDeadline.clear();
    aReconecting.clear();
    aStartTicks.clear();
    aResumeTime.clear();
    aNewsgroup.clear();
    aReleasingStack.clear();
    aParts.clear();
    links_.clear();
    // Each connection raises this before its entries are added, so it ends as the last index. For
    // example, two servers with 2 and 1 connections give iServers 2 and three entries in each
    // list.
    iServers = -1;
    try {
        const db::Rows rows = db.query(QStringLiteral("Select * from Servers Where Active='y' Order by Name"));
        for (const db::Row& row : rows) {
            // Neither TotalServers nor ActiveServers is reset here, and a server whose Connections
            // is 0 or less is still counted in TotalServers.
            ++TotalServers;
            const qint64 connections = row.integer(QStringLiteral("Connections"));
            for (qint64 c = 0; c < connections; ++c) {
                ++iServers;
                aServers.push_back(Code::NewsServerFromRow(row, Qt::CaseSensitive));
                aLastResponse.push_back(moment);
                aDeadline.push_back(moment);
                aReconecting.push_back(false);
                aNewsgroup.emplace_back();
                aStartTicks.push_back(0);
                aReleasingStack.push_back(false);
                aResumeTime.push_back(moment);
                aParts.push_back(std::make_shared<Part2>());
                links_.emplace_back();

                // Connection 0 uses the constructor's socket. ActiveServers is raised here only
                // for the sockets made here.
                if (iServers > 0) {
                    auto* socket = new platform::NewsSocket(this);
                    socket->setSecure(news.front()->secure());
                    socket->setConnectionType(news.front()->connectionType());
                    connect(socket, &platform::NewsSocket::dataAvailable, this,
                            [this, socket] { news_DataAvailable(socket); });
                    connect(socket, &platform::NewsSocket::error, this, [this, socket](int) { news_Error(socket); });
                    news.push_back(socket);
                    ++ActiveServers;
                }
            }
        }
    } catch (...) {
        // The connections made so far stay.
    }
}

// closing_ is set first, so a LoadFiles loop pumping events sees it and returns. The timers stop
// so that no load or deadline tick runs while closing.
void CheckFiles::closeEvent(QCloseEvent* event)
{
    closing_ = true;
    LoadTimer->stop();
    tDeadline->stop();
    Event_Close();
    QWidget::closeEvent(event);
}

// Turns the Downloader's Start and Check back on unless a download is running, then saves the
// geometry.
void CheckFiles::Event_Close()
{
    try {
        // A download run started meanwhile keeps Start and Check off until
        // it ends.
        if (!Code::Downloading) {
            Downloader* d = downloader();
            d->pbStart->setEnabled(true);
            d->pbCheck->setEnabled(true);
        }
    } catch (...) {
    }
    SaveSize();
}

void CheckFiles::SaveSize()
{
    try {
        const QRect g = geometry();
        // A top or height of 0 or less is not saved, so such a value never reaches the row
        // Event_Open reads.
        if (g.top() <= 0 || g.height() <= 0)
            return;
        db::Transaction t(db);
        // The Update has no Where clause, so it writes every Settings row. An exception skips the
        // commit.
        db.exec(QStringLiteral("Update Settings Set CheckFilesCols=?, CheckFilesTop=?, CheckFilesLeft=?, "
                               "CheckFilesHeight=?, CheckFilesWidth=?"),
                {List->columnWidths(), g.top(), g.left(), g.height(), g.width()});
        t.commit();
    } catch (...) {
    }
}

void CheckFiles::AdjustForMac()
{
    // Moves both buttons 10 pixels to the left; for example, Stop goes from x 508 to 498.
    for (QPushButton* b : {pbHelp, pbStop})
        b->move(b->x() - 10, b->y());
}

void CheckFiles::pbHelp_Action()
{
    platform::guard(QStringLiteral("CheckFiles.pbHelp.Action"), [] {
        platform::Desktop::openUrl(servers::sitePage(QStringLiteral("usenet/quorvane/check-files")));
    });
}

// Turns on Start only, not Check, and does nothing while a download runs. downloader() shows the
// Downloader again if it was closed.
void CheckFiles::enableDownloaderStart()
{
    if (!Code::Downloading)
        downloader()->pbStart->setEnabled(true);
}
