/*
 * Builds the Hold window and keeps its list in step with the Hold table. The constructor records
 * each control's design rectangle and anchors in placements_, and placeControls rebuilds every
 * geometry from those records by how far the body differs from the 527 by 218 design size.
 * Event_Open, called once from the constructor, opens the window's own connection, restores the
 * saved geometry from Settings and fills the list through Load. Closing saves the geometry back
 * through Event_Close and SaveSize. Clear and Clear All delete in a transaction and then call
 * Code::ClearNZB.
 */
#include "hold/Hold.h"

#include "app/Welcome.h"
#include "core/Code.h"
#include "core/QueueCleanup.h"
#include "download/window/Downloader.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Fonts.h"
#include "platform/Guard.h"
#include "queue/QueueList.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidgetItem>

#include <algorithm>

namespace {

constexpr int kFormWidth = 527;
constexpr int kFormHeight = 218;
// Bound for every stored coordinate and size, so values read from Settings fit the window's int
// geometry.
constexpr qint64 kLargest = 32000;

// Bit flags for the edges a control keeps its distance to: both edges of a pair stretch it, one
// edge alone moves it with that edge.
enum Anchor { Left = 1, Top = 2, Right = 4, Bottom = 8 };

// Example: a stored 50000 becomes 32000 and -40000 becomes -32000.
int clampToWindow(qint64 v) { return static_cast<int>(std::clamp<qint64>(v, -kLargest, kLargest)); }

}  // namespace

Hold::Hold() : platform::Window(Document, true)
{
    setWindowTitle(QStringLiteral("Hold"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setContentSize(kFormWidth, kFormHeight, true);
    setMaximumSize(static_cast<int>(kLargest), static_cast<int>(kLargest));

    // Sets the design rectangle now and records it, so placeControls always starts from the design
    // values and never from the current geometry.
    auto place = [this](QWidget* w, int x, int y, int width, int height, int anchors) {
        w->setGeometry(x, y, width, height);
        placements_.push_back({w, QRect(x, y, width, height), anchors});
    };
    auto button = [&](const QString& caption, int x, int width, int anchors) {
        auto* b = new QPushButton(caption, body());
        b->setAutoDefault(false);
        place(b, x, 186, width, 22, anchors);
        return b;
    };

    List = new QueueList(body());
    List->setDragDropMode(QAbstractItemView::NoDragDrop);
    QFont listFont = platform::Fonts::system(12);
    List->setFont(listFont);
    // Anchored on all four edges, the list stretches in both directions; every button sits on the
    // row at y 186 and follows the bottom edge.
    place(List, 0, 0, 529, 175, Left | Top | Right | Bottom);

    pbHelp = button(QStringLiteral("Help"), 6, 62, Left | Bottom);
    QFont bold = pbHelp->font();
    bold.setBold(true);
    pbHelp->setFont(bold);
    pbClear = button(QStringLiteral("Clear"), 80, 62, Right | Bottom);
    pbClearAll = button(QStringLiteral("Clear All"), 150, 66, Right | Bottom);
    pbMoveFromQueue = button(QStringLiteral("Move From Queue"), 224, 144, Right | Bottom);
    pbMoveToQueue = button(QStringLiteral("Move To Queue"), 375, 143, Right | Bottom);

    setTabOrder(List, pbHelp);
    setTabOrder(pbHelp, pbClear);
    setTabOrder(pbClear, pbClearAll);
    setTabOrder(pbClearAll, pbMoveFromQueue);
    setTabOrder(pbMoveFromQueue, pbMoveToQueue);

    connect(pbHelp, &QPushButton::clicked, this, [this] { pbHelp_Action(); });
    connect(pbClear, &QPushButton::clicked, this, [this] { pbClear_Action(); });
    connect(pbClearAll, &QPushButton::clicked, this, [this] { pbClearAll_Action(); });
    connect(pbMoveFromQueue, &QPushButton::clicked, this, [this] { pbMoveFromQueue_Action(); });
    connect(pbMoveToQueue, &QPushButton::clicked, this, [this] { pbMoveToQueue_Action(); });

    Event_Open();
}

// Example: a body of 627 by 318 gives dw 100 and dh 100; the list grows from 529 by 175 to 629 by
// 275, and Move To Queue moves from x 375, y 186 to x 475, y 286. Help, anchored left, moves only
// down.
void Hold::placeControls()
{
    const int dw = body()->width() - kFormWidth;
    const int dh = body()->height() - kFormHeight;
    for (const Placement& p : placements_) {
        QRect r = p.rect;
        if ((p.anchors & Left) && (p.anchors & Right))
            r.setWidth(r.width() + dw);
        else if (p.anchors & Right)
            r.moveLeft(r.left() + dw);
        if ((p.anchors & Top) && (p.anchors & Bottom))
            r.setHeight(r.height() + dh);
        else if (p.anchors & Bottom)
            r.moveTop(r.top() + dh);
        p.control->setGeometry(r);
    }
}

// The size argument is not needed: placeControls reads body() itself.
void Hold::bodyResized(const QSize&) { placeControls(); }

// SaveSize stores this height, and Event_Open adds the menu bar's height back, so a window saved
// and reopened keeps its size.
int Hold::contentHeight() const
{
    return height() - (menuBar() ? menuBar()->sizeHint().height() : 0);
}

void Hold::pbHelp_Action()
{
    platform::guard(QStringLiteral("Hold.pbHelp.Action"), [] {
        platform::Desktop::openUrl(MakerPage(QStringLiteral("/usenet/quorvane/hold?source=Quorvane")));
    });
}

// The callback deletes one Hold row by the hidden ID of a selected row; a false return keeps that
// row in the list.
void Hold::pbClear_Action()
{
    platform::guard(QStringLiteral("Hold.pbClear.Action"), [&] {
        {
            db::Transaction t(db);
            // A row whose delete failed stays listed: it is still held.
            List->removeSelectedRows(
                [&](const QVariant& id) { return db.exec(QStringLiteral("Delete From Hold where ID=?"), {id}); });
            // Nothing was deleted after all: show the table as it is.
            if (!t.commit() && db.isOpen())
                Load();
        }
        Code::ClearNZB();
    });
}

void Hold::pbClearAll_Action()
{
    platform::guard(QStringLiteral("Hold.pbClearAll.Action"), [&] {
        {
            db::Transaction t(db);
            // The list is emptied only when the delete and its commit both succeed; otherwise it
            // still shows what the table holds.
            if (db.exec(QStringLiteral("Delete from Hold")) && t.commit())
                List->deleteAllRows();
        }
        Code::ClearNZB();
    });
}

// The geometry is saved before the base class handles the close.
void Hold::closeEvent(QCloseEvent* event)
{
    Event_Close();
    platform::Window::closeEvent(event);
}

void Hold::Event_Close()
{
    platform::guard(QStringLiteral("Hold.Close"), [&] { SaveSize(); });
}

void Hold::Event_Deactivate()
{
    platform::guard(QStringLiteral("Hold.Deactivate"), [] {
        Downloader::RefreshOpen();
    });
}

void Hold::Event_Activate()
{
    platform::guard(QStringLiteral("Hold.Activate"), [] {
        Downloader::RefreshOpen();
    });
}

// A failed open is reported but the window goes on; the Settings read and Load below run inside
// the guard.
void Hold::Event_Open()
{
    if (!db.open(Code::fGlobalDB))
        platform::Dialogs::message(QStringLiteral("Can't open Quorvane-64.sqlite database file."));
    AdjustForMac();
    platform::guard(QStringLiteral("Hold.Open"), [&] {
        const db::Row row = db.first(QStringLiteral("Select * from Settings"));
        const qint64 storedTop = row.integer(QStringLiteral("Future2"));
        const qint64 storedLeft = row.integer(QStringLiteral("Future3"));
        const qint64 storedHeight = row.integer(QStringLiteral("Future4"));
        const qint64 storedWidth = row.integer(QStringLiteral("Future5"));
        // Top below 1 falls back to 70 and left below 0 to 10; a height or width below the design
        // size takes the design size, so a stored height of 100 opens at 218.
        const int top = storedTop < 1 ? 70 : clampToWindow(storedTop);
        const int left = storedLeft < 0 ? 10 : clampToWindow(storedLeft);
        const int height = storedHeight < kFormHeight ? kFormHeight : clampToWindow(storedHeight);
        const int width = storedWidth < kFormWidth ? kFormWidth : clampToWindow(storedWidth);
        // The stored height is the content height, so the menu bar's height is added back here.
        const int extra = menuBar() ? menuBar()->sizeHint().height() : 0;
        setGeometry(left, top, width, height + extra);

        List->setHeaderLabels(QStringLiteral("Filename\tDone?\tTotal Parts\tParts Done\tErrors\tNotes\tGroups\tNZB File")
                                  .split(QLatin1Char('\t')));
        for (int c = 0; c < QueueList::kColumns; ++c)
            List->headerItem()->setTextAlignment(c, QueueList::columnAlignment(c));

        const QString widths = row.text(QStringLiteral("QueueColWidths"));
        // Saved widths are used only when they have at least two characters and no '*'; otherwise
        // Code::ColWidthsQueue applies.
        List->setColumnWidths(widths.size() >= 2 && !widths.contains(QLatin1Char('*')) ? widths
                                                                                      : Code::ColWidthsQueue);
        Load();
    });
}

int Hold::addListRow(const QString& filename)
{
    return List->addRow(filename);
}

// Rebuilds the list from scratch in Hold ID order. Done, Parts Done and Errors are blank for held
// files, Notes is not set, and the NZB name is filled only when its NZB row is found. The hidden
// ID cell holds the Hold ID used by Clear and by Move To Queue.
void Hold::Load()
{
    List->deleteAllRows();
    const db::Rows rows = db.query(QStringLiteral("Select * from Hold Order by ID"));
    for (const db::Row& held : rows) {
        const int r = addListRow(held.text(QStringLiteral("Filename")));
        List->setCell(r, 1, QString());
        List->setCell(r, 2, held.text(QStringLiteral("TotalParts")));
        List->setCell(r, 3, QString());
        List->setCell(r, 4, QString());
        List->setCell(r, 6, held.text(QStringLiteral("Groups")));
        const db::Row nzb =
            db.first(QStringLiteral("Select * from NZB where ID=?"), {held.value(QStringLiteral("NZBID"))});
        if (nzb.columnCount() > 0)
            List->setCell(r, 7, nzb.text(QStringLiteral("Name")));
        List->setCell(r, QueueList::kFileID, held.text(QStringLiteral("ID")));
    }
    List->scrollToTop();
    List->viewport()->update();
}

void Hold::SaveSize()
{
    const QRect g = geometry();
    const int height = contentHeight();
    // A window whose top is above 1 or whose content has no height is not saved.
    if (g.top() < 1 || height < 1)
        return;
    db::Transaction t(db);
    // Without a WHERE clause the update applies to every Settings row; Event_Open reads the first.
    db.exec(QStringLiteral("Update Settings Set Future2=?, Future3=?, Future4=?, Future5=?"),
            {g.top(), g.left(), height, g.width()});
    t.commit();
}

// Changing the recorded rectangles rather than the geometry makes the 20-pixel button height
// outlast every later resize. Help keeps its bold face because each font is rebuilt with the
// button's own weight.
void Hold::AdjustForMac()
{
    for (QPushButton* b : {pbHelp, pbClear, pbClearAll, pbMoveFromQueue, pbMoveToQueue}) {
        QFont f = platform::Fonts::system(0, b->font().bold());
        b->setFont(f);
    }
    for (Placement& p : placements_)
        if (qobject_cast<QPushButton*>(p.control))
            p.rect.setHeight(20);
    placeControls();
}
