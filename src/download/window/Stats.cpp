/*
 * Stats window: a small fixed-size window of captioned figures that mirror the download window's
 * run statistics. The constructor builds the labels and then calls Event_Open. Event_Open opens
 * the global database, sets Code::StatsOpen, places the window at its stored corner and copies the
 * current figures from the Downloader instance. Event_Close is reached through closeEvent. It
 * clears the flag once and writes the window's corner back to Settings. Gaining or losing
 * activation redraws the download window while it is open.
 */
#include "download/window/Stats.h"

#include "core/Code.h"
#include "download/window/Downloader.h"
#include "download/window/Figures.h"
#include "platform/Dialogs.h"
#include "platform/Fonts.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPalette>

Stats::Stats() : platform::Window(Document, false)
{
    setWindowTitle(QStringLiteral("Stats"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setContentSize(210, 211, false);

    QFont twelve = platform::Fonts::system(12);
    // A figure is blue and left-aligned at x 148, 60 wide. A caption is right-aligned and ends at
    // x 141. Each caption and figure called with the same top share one line, e.g. "Peak (Kbps):"
    // with its figure at top 24.
    auto figure = [&](int top, const QString& text, const QString& tip) {
        auto* l = new QLabel(text, body());
        l->setFont(twelve);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, QColor(0, 0, 255));
        l->setPalette(p);
        l->setToolTip(tip);
        l->setGeometry(148, top, 60, 20);
        return l;
    };
    auto caption = [&](int top, const QString& text) {
        auto* l = new QLabel(text, body());
        l->setFont(twelve);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setGeometry(4, top, 137, 20);
        return l;
    };
    stOverAllSpeed = figure(4, QStringLiteral("0"), QStringLiteral("Combined speed of all connections."));
    stOverAllPeak = figure(24, QStringLiteral("0"), QStringLiteral("Peak combined speed of all connections."));
    stOverAllMB = figure(83, QStringLiteral("0"), QString());
    stTimeLeft = figure(181, QStringLiteral("00:00:00"), QString());
    StaticText1 = caption(4, QStringLiteral("Combined speed (Kbps):"));
    StaticText2 = caption(24, QStringLiteral("Peak (Kbps):"));
    StaticText3 = caption(83, QStringLiteral("MB this session:"));
    StaticText4 = caption(181, QStringLiteral("Estimated time left:"));
    stExpectedMB = figure(103, QStringLiteral("0"), QString());
    StaticText6 = caption(103, QStringLiteral("Total MB in queue:"));
    stCompletedMB = figure(123, QStringLiteral("0"), QString());
    StaticText8 = caption(123, QStringLiteral("Total MB completed:"));
    stElapsedTime = figure(161, QStringLiteral("00:00:00"), QStringLiteral("Time for this session."));
    StaticText10 = caption(161, QStringLiteral("Elapsed time:"));
    stRecentSpeed = figure(44, QStringLiteral("0"), QStringLiteral("Recent combined speed of all connections."));
    StaticText7 = caption(44, QStringLiteral("Recent Speed (Kbps):"));
    Event_Open();
}

Stats::~Stats()
{
    // Event_Close sets closed_ before it clears the flag, so the destructor clears the flag only
    // when no close event ran.
    if (!closed_)
        Code::StatsOpen = false;
}

// Yields the existing window only while both the global flag and the open state say it is open;
// otherwise nullptr.
Stats* Stats::openWindow() { return Code::StatsOpen && isOpen() ? existing() : nullptr; }

void Stats::closeEvent(QCloseEvent* event)
{
    Event_Close();
    QWidget::closeEvent(event);
}

void Stats::Event_Open()
{
    if (!db.open(Code::fGlobalDB))
        platform::Dialogs::message(QStringLiteral("Can't open Quorvane-64.sqlite database file."));
    Code::StatsOpen = true;
    // Without a database the stored position is unusable: the defaults hold.
    qint64 top = 0;
    // -1 marks a missing left value: it stays when the query throws or returns no columns, and it
    // picks the default 20. A top below 1 picks 100. Both are capped at 32000 so the int cast
    // stays in range, e.g. stored left 5 and top 0 give the corner (5, 100).
    qint64 left = -1;
    try {
        const db::Row row = db.first(QStringLiteral("Select StatsTop,StatsLeft from Settings"));
        if (row.columnCount() > 0) {
            top = row.integer(QStringLiteral("StatsTop"));
            left = row.integer(QStringLiteral("StatsLeft"));
        }
    } catch (...) {
    }
    // The inside's corner, as the close stores it: placing the frame there
    // would move the window down and right by the frame at every opening.
    setGeometry(QRect(QPoint(left < 0 ? 20 : static_cast<int>(qMin<qint64>(left, 32000)),
                             top < 1 ? 100 : static_cast<int>(qMin<qint64>(top, 32000))),
                      size()));
    // Every caption except StaticText1 is shifted 2 pixels right.
    for (QLabel* l : {StaticText2, StaticText7, StaticText3, StaticText6, StaticText8, StaticText10, StaticText4})
        l->move(l->x() + 2, l->y());

    const Downloader* d = Downloader::instance();
    stOverAllSpeed->setText(Figures::Whole(static_cast<double>(d->Throughput)));
    stOverAllPeak->setText(Figures::Whole(static_cast<double>(d->OverAllPeak)));
    stRecentSpeed->setText(Figures::Whole(static_cast<double>(d->RecentThroughput)));
    stOverAllMB->setText(Figures::Whole(d->OverAllMB));
    // Bytes become megabytes before rounding: 5,767,168 / 1024 / 1024 = 5.5, shown as "6".
    stExpectedMB->setText(Figures::Whole(d->ExpectedBytes / 1024 / 1024));
    stCompletedMB->setText(Figures::Whole(d->CompletedBytes / 1024 / 1024));
}

void Stats::Event_Close()
{
    // The position is saved at most once, however often Event_Close is reached.
    if (closed_)
        return;
    closed_ = true;
    Code::StatsOpen = false;
    const QRect g = geometry();
    // A top below 1 or an empty height is not stored, so Settings keeps the last usable corner;
    // the flag is already cleared.
    if (g.top() < 1 || g.height() < 1)
        return;
    // Both coordinates are committed together in one transaction.
    db::Transaction t(db);
    db.exec(QStringLiteral("Update Settings Set StatsTop=?, StatsLeft=?"), {g.top(), g.left()});
    t.commit();
}

void Stats::Event_Activate()
{
    if (Code::DownloaderOpen)
        Downloader::instance()->Refresh();
}

void Stats::Event_Deactivate()
{
    if (Code::DownloaderOpen)
        Downloader::instance()->Refresh();
}
