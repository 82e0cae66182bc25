#include "app/Hints.h"

#include "app/Schema.h"
#include "config/servers/Servers.h"
#include "core/Code.h"
#include "platform/Fonts.h"
#include "platform/Guard.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

namespace {

QLabel* hintText(QWidget* parent, const QString& text, const QRect& where)
{
    auto* l = new QLabel(text, parent);
    QFont f = platform::Fonts::system(12);
    l->setFont(f);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    l->setGeometry(where);
    return l;
}

// Beside the window in front when the hint opens, where it covers none of
// the windows the user works in (over the front window's middle only when
// the screen has no such room left). On the first run the hints keep out of
// the places where a new database puts the download, queue and decoder
// windows, which may still be on their way.
void placeOverFront(platform::Window* w)
{
    QList<QRect> reserved;
    if (Code::FirstRun)
        reserved = Schema::firstStartFrames(platform::frameAllowance());
    w->placeClear(QApplication::activeWindow(), reserved);
}

}  // namespace

Hint1::Hint1() : platform::Window(Document)
{
    setWindowTitle(QStringLiteral("Hint 1"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setContentSize(374, 318, false);
    StaticText1 = hintText(
        body(),
        QStringLiteral("In order to download NZBs, you must enter your \"News Server\" information.\n\n"
                       "DON'T PANIC !!!!\n\n"
                       "This is very easy. All that you need to do is call your ISP and ask them for the "
                       "\"News Server URL\" and the username and password if they are required.\n\n"
                       "Please click the Continue button, and we will go to the next window where this "
                       "information must be entered."),
        QRect(26, 21, 322, 185));
    StaticText2 = hintText(body(),
                           QStringLiteral("In order to get maximum performance out of this program, make sure to "
                                          "click the Help button on the next window and read about the "
                                          "connections setting."),
                           QRect(26, 214, 322, 63));
    QFont bold = StaticText2->font();
    bold.setBold(true);
    StaticText2->setFont(bold);
    StaticText2->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    pbContinue = new QPushButton(QStringLiteral("Continue"), body());
    pbContinue->setGeometry(147, 278, 80, 24);
    connect(pbContinue, &QPushButton::clicked, this,
            [this] { platform::guard(QStringLiteral("Hint.pbContinue.Action"), [this] { pbContinue_Action(); }); });
    placeOverFront(this);
    Event_Open();
}

void Hint1::Event_Open() { AdjustForMac(); }

void Hint1::AdjustForMac()
{
    pbContinue->setFont(platform::Fonts::system());
    pbContinue->setGeometry(145, pbContinue->y(), pbContinue->width() + 5, pbContinue->height());
}

void Hint1::pbContinue_Action()
{
    // Out of the way first: the server set-up takes the room the hint leaves
    // rather than a place beside it over the windows behind.
    hide();
    Servers::instance()->show();
    Servers::instance()->raise();
    close();
}

Hint2::Hint2() : platform::Window(Floating)
{
    setWindowTitle(QStringLiteral("Hint 2"));
    setContentSize(366, 139, false);
    StaticText1 = hintText(
        body(),
        QStringLiteral("Now you are ready to start downloading. Click the Start button on the Downloader window.\n\n"
                       "If your NZB file isn't \"fresh\", you may want to click the Check button first. At some "
                       "point, be sure to click the Help button on the Check Files window to learn about that "
                       "feature.\n\n"),
        QRect(20, 14, 326, 121));
    placeOverFront(this);
}

Hint3::Hint3() : platform::Window(Floating)
{
    setWindowTitle(QStringLiteral("Hint 3"));
    setContentSize(355, 94, false);
    StaticText1 = hintText(
        body(),
        QStringLiteral("When the Downloader finishes downloading a complete file, it will trigger the Decoder to "
                       "assemble and decode it. The Decoder will then put the file in the Downloads folder, which "
                       "you can open via the Commands menu."),
        QRect(20, 14, 315, 74));
    placeOverFront(this);
}
