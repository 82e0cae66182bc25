/*
 * Builds the start window with four mode buttons and a link label beside each, places it, then
 * opens the database and starts the message fetch. The constructor lays out the controls, routes
 * each button through platform::guard to its Action method, and then calls place and Event_Open in
 * that order. On a first run, place keeps the window clear of the NZB windows by way of
 * Schema::firstStartFrames and platform::clearPlace; otherwise it centres the window. The NZB
 * button leads out of Welcome mode, while the RAR, PAR and SFV buttons show and raise their single
 * windows.
 */
#include "app/Welcome.h"

#include "app/GetMessage.h"
#include "app/Hints.h"
#include "app/Schema.h"
#include "core/Code.h"
#include "core/NzbMode.h"
#include "platform/Guard.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Fonts.h"
#include "platform/LinkLabel.h"
#include "postprocess/par/Par.h"
#include "postprocess/par/SFV.h"
#include "postprocess/rar/Rar.h"

#include <QPushButton>

#include <algorithm>
#include <optional>

// Appends the given path to a fixed site root with no separator added, so each path passed in
// starts with its own slash.
QString MakerPage(const QString& path) { return QStringLiteral("https://www.quorvane64.example") + path; }

Welcome::Welcome() : platform::Window(Document, true)
{
    setWindowTitle(QStringLiteral("Quorvane-64"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setContentSize(542, 331, false);

    QFont buttonFont = platform::Fonts::system(18);
    buttonFont.setBold(true);
    QFont labelFont = platform::Fonts::system(14);

    // All four buttons are 221 by 67 at x 20, with tops 76 apart: 20, 96, 172 and 248.
    auto button = [&](const QString& caption, int top) {
        auto* b = new QPushButton(caption, body());
        b->setGeometry(20, top, 221, 67);
        b->setFont(buttonFont);
        return b;
    };
    auto label = [&](const QString& text, int top, const QString& path) {
        auto* l = new platform::LinkLabel(text, body());
        l->setGeometry(260, top, 262, 44);
        l->setFont(labelFont);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setStyleSheet(QStringLiteral("color: rgb(0, 0, 193);"));
        // path is captured by value because the lambda runs long after the constructor returns.
        // With this as the context object, the connection goes away when the window does.
        connect(l, &platform::LinkLabel::activated, this, [path] { platform::Desktop::openUrl(MakerPage(path)); });
        return l;
    };
    bvbNZB = button(QStringLiteral("NZB"), 20);
    bvbRAR = button(QStringLiteral("RAR"), 96);
    bvbPAR = button(QStringLiteral("PAR"), 172);
    bvbSFV = button(QStringLiteral("SFV"), 248);
    stNZB = label(QStringLiteral("Click here to learn about high-speed NZB downloading."), 30,
                  QStringLiteral("/nzb/index.html"));
    stRar = label(QStringLiteral("Click here to learn about extracting files from RAR archives."), 109,
                  QStringLiteral("/faq/rar.html"));
    stPar = label(QStringLiteral("Click here to learn about repairing downloaded files with PAR."), 188,
                  QStringLiteral("/faq/par.html"));
    stSFV = label(QStringLiteral("Click here to learn about verifying files with SFV."), 267,
                  QStringLiteral("/faq/sfv.html"));
    // Each click runs inside platform::guard, under a name made of the window, the button and
    // Action.
    connect(bvbNZB, &QPushButton::clicked, this,
            [this] { platform::guard(QStringLiteral("Welcome.bvbNZB.Action"), [this] { bvbNZB_Action(); }); });
    connect(bvbRAR, &QPushButton::clicked, this,
            [this] { platform::guard(QStringLiteral("Welcome.bvbRAR.Action"), [this] { bvbRAR_Action(); }); });
    connect(bvbPAR, &QPushButton::clicked, this,
            [this] { platform::guard(QStringLiteral("Welcome.bvbPAR.Action"), [this] { bvbPAR_Action(); }); });
    connect(bvbSFV, &QPushButton::clicked, this,
            [this] { platform::guard(QStringLiteral("Welcome.bvbSFV.Action"), [this] { bvbSFV_Action(); }); });

    // place reads height() and size(), so it must come after setContentSize.
    place();
    Event_Open();
}

void Welcome::place()
{
    // On the first run this window stays open beside the NZB windows, which
    // a new database puts at the screen's left: at the top of the room to
    // their right when it fits there, else where the screen leaves room
    // next to them, so that none of them covers its menu bar or buttons.
    const QRect area = platform::screenArea();
    // Outside a first run, or when the screen area is empty, the window is simply centred.
    if (!Code::FirstRun || area.isEmpty()) {
        centreOnScreen();
        return;
    }
    constexpr int kGap = 8;
    const QMargins frame = platform::frameAllowance();
    const QList<QRect> column = Schema::firstStartFrames(frame);
    int roomLeft = area.left();
    for (const QRect& r : column)
        roomLeft = std::max(roomLeft, r.right() + 1 + kGap);
    // Off the screen's right edge by the gap too, where a frame's side border
    // goes.
    const QRect room = area.adjusted(0, 0, -kGap, 0);
    // The frame's top and bottom are added to height(): with a 30-pixel top and an 8-pixel bottom,
    // a height of 331 gives 369.
    const int outerHeight = height() + frame.top() + frame.bottom();
    // The width is held to at least 1, so the rectangle stays valid when the NZB windows reach
    // past the room's right edge.
    const QRect wanted(roomLeft, room.top() + kGap, std::max(room.right() + 1 - roomLeft, 1), outerHeight);
    // When clearPlace gives no point, the window falls back to the centre of the screen.
    if (const std::optional<QPoint> at = platform::clearPlace(size(), wanted, column, room, frame))
        setGeometry(QRect(*at, size()));
    else
        centreOnScreen();
}

void Welcome::Event_Open()
{
    AdjustForMac();
    // A failed open returns before the fetch, so GotMessage stays unset and a later Event_Open
    // tries the fetch again.
    if (!db.open(Code::fGlobalDB)) {
        platform::Dialogs::message(QStringLiteral("Can't open Quorvane-64.sqlite database file."));
        return;
    }
    if (Code::GotMessage)
        return;
    // The flag is set before the request, so a Welcome reopened while the fetch is running does
    // not start another one.
    Code::GotMessage = true;
    GetMessage* msg = GetMessage::instance();
    msg->GetMsgAgain = false;
    msg->Web.get(Code::MessageFileURL);
}

void Welcome::bvbNZB_Action()
{
    // With no servers, Hint1 is shown and raised, and Welcome mode is left unchanged.
    if (Code::NoServers) {
        Hint1::instance()->show();
        Hint1::instance()->raise();
        return;
    }
    // On a first run Welcome stays open beside the NZB windows, which is the case place arranges
    // for.
    if (!Code::FirstRun)
        close();
    Code::ExitWelcomeMode();
}

void Welcome::bvbRAR_Action()
{
    Rar::instance()->show();
    Rar::instance()->raise();
}

void Welcome::bvbPAR_Action()
{
    Par::instance()->show();
    Par::instance()->raise();
}

void Welcome::bvbSFV_Action()
{
    SFV::instance()->show();
    SFV::instance()->raise();
}
