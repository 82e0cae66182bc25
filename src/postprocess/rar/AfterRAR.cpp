/*
 * Shows guidance on what to do with extracted files, a button that opens the FAQ page and a
 * checkbox to stop the notice. The constructor builds the widgets and then runs Event_Open, which
 * opens the global database and only then adjusts the layout. When the window closes, closeEvent
 * runs Event_Close first, so the checkbox choice is stored in Settings before the base class
 * handles the close.
 */
#include "postprocess/rar/AfterRAR.h"

#include "core/Code.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Fonts.h"
#include "platform/Guard.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

AfterRAR::AfterRAR() : platform::Window(Document, false)
{
    setWindowTitle(QStringLiteral("After RAR"));
    setContentSize(405, 318, true);
    body()->setMinimumSize(64, 64);
    QFont small = platform::Fonts::system(12);
    body()->setFont(small);

    StaticText1 = new QLabel(
        QStringLiteral("A RAR archive may contain any sort of file. Sometimes you can simply double-click the extracted "
                       "file and start using it. Other times, you need to take further steps. For example, if the RAR "
                       "contains an IMG file, you can burn it to a DVD or CD, or convert it to a format you can use "
                       "directly on your computer.\n\n"
                       "Click the button below to go to the FAQ section of our web site where you will find links to "
                       "pages that explain all the different types of files, how to handle them, and links to free "
                       "software that you may need.\n\n"
                       "Look at the file extension(s) of the file(s) you have, and then find the corresponding link in "
                       "the \"Buzzwords\" section at the top of the FAQ page. "),
        body());
    StaticText1->setWordWrap(true);
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StaticText1->setGeometry(20, 14, 365, 223);
    pbGo = new QPushButton(QStringLiteral("Go to FAQ Page"), body());
    pbGo->setGeometry(145, 253, 115, 22);
    boxShow = new QCheckBox(QStringLiteral("Don't show this any more."), body());
    boxShow->setGeometry(124, 282, 232, 20);
    connect(pbGo, &QPushButton::clicked, this,
            [this] { platform::guard(QStringLiteral("AfterRAR.pbGo"), [this] { pbGo_Action(); }); });
    Event_Open();
}

void AfterRAR::Event_Open()
{
    // On failure AdjustForMac is skipped as well, so the checkbox keeps x 124, and Event_Close
    // later finds no open database and writes nothing.
    if (!db.open(Code::fGlobalDB)) {
        platform::Dialogs::message(QStringLiteral("Can't open Quorvane-64.sqlite database file."));
        return;
    }
    AdjustForMac();
}

void AfterRAR::AdjustForMac()
{
    // Moves the checkbox 16 pixels left, from x 124 to 108.
    boxShow->move(boxShow->x() - 16, boxShow->y());
    pbGo->setFont(platform::Fonts::system());
}

void AfterRAR::pbGo_Action()
{
    platform::Desktop::openUrl(Code::QuorvaneHomePage + QStringLiteral("faq/guide.html?source=Quorvane"));
}

void AfterRAR::Event_Close()
{
    // Only a ticked box with an open database writes; leaving it unticked never restores the
    // setting.
    if (!boxShow->isChecked() || !db.isOpen())
        return;
    db::Transaction t(db);
    // If the transaction cannot start, nothing is written.
    if (!t.ok())
        return;
    // With no Where clause, every row of Settings gets Future6 set to 'n'.
    db.exec(QStringLiteral("Update Settings Set Future6='n'"));
    t.commit();
}

void AfterRAR::closeEvent(QCloseEvent* event)
{
    // Event_Close runs inside the guard before the base class's close handling.
    platform::guard(QStringLiteral("AfterRAR.Close"), [this] { Event_Close(); });
    platform::Window::closeEvent(event);
}
