/*
 * Builds a fixed-size window telling the user that some posts were given temporary file names. One
 * button opens a help page and the other opens the list of affected subjects from the application
 * data folder. The constructor lays out the widgets, wires each button through platform::guard,
 * widens the window through Event_Open and then shows it. Whenever the window gains or loses
 * activation, an open Downloader is refreshed.
 */
#include "app/FilenameProblem.h"

#include "app/Welcome.h"
#include "core/Code.h"
#include "download/window/Downloader.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

FilenameProblem::FilenameProblem()
{
    setWindowTitle(QStringLiteral("Filename Problem"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setFixedSize(421, 194);

    QFont f = QApplication::font();
    f.setPointSize(12);
    const QString cr2 = QStringLiteral("\n\n");
    StaticText1 = new QLabel(
        QStringLiteral("This NZB file contains posts with subjects where Quorvane was not able to extract a "
                       "filename. A list of the subjects in question has been created in your Quorvane folder. "
                       "The file is named: FilenameProblems.txt. Click the Open button to view the file.") +
            cr2 +
            QStringLiteral("Temporary filenames have been assigned. If there are PAR files for this NZB, the "
                           "unPARing process may fix the filenames. Otherwise, you will have to do it yourself.") +
            cr2 + QStringLiteral("Click the More Info button to learn more about why this happens.") + cr2,
        this);
    StaticText1->setGeometry(9, 14, 412, 140);
    StaticText1->setWordWrap(true);
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StaticText1->setFont(f);
    pbMoreInfo = new QPushButton(QStringLiteral("More Info"), this);
    pbMoreInfo->setGeometry(117, 154, 86, 24);
    pbMoreInfo->setFont(f);
    pbOpen = new QPushButton(QStringLiteral("Open"), this);
    pbOpen->setGeometry(215, 154, 86, 24);
    pbOpen->setFont(f);
    connect(pbMoreInfo, &QPushButton::clicked, this,
            [this] { platform::guard(QStringLiteral("FilenameProblem.pbMoreInfo.Action"), [this] { pbMoreInfo_Action(); }); });
    connect(pbOpen, &QPushButton::clicked, this,
            [this] { platform::guard(QStringLiteral("FilenameProblem.pbOpen.Action"), [this] { pbOpen_Action(); }); });
    Event_Open();
    show();
}

void FilenameProblem::Event_Open()
{
    // Adds 15 pixels to the current fixed width on every call. From the constructor's 421 by 194,
    // that gives 436 by 194.
    setFixedSize(width() + 15, height());
    // Replaces the buttons' 12-point font with the application font, while the label keeps 12
    // points.
    pbMoreInfo->setFont(QApplication::font());
    pbOpen->setFont(QApplication::font());
}

void FilenameProblem::pbOpen_Action()
{
    // An empty data folder yields an empty path, which the next check treats like a missing file.
    // In that case the message is shown and nothing is opened.
    const QString path = Code::AppDataFolder.isEmpty()
                             ? QString()
                             : Code::AppDataFolder + QStringLiteral("/FileNameProblems.txt");
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        platform::Dialogs::message(QStringLiteral("Couldn't open file. Try looking in your Quorvane folder on your desktop."));
        return;
    }
    platform::Desktop::openFile(path);
}

void FilenameProblem::pbMoreInfo_Action()
{
    platform::Desktop::openUrl(MakerPage(QStringLiteral("/help/filenameproblem.html?source=Quorvane")));
}

void FilenameProblem::Event_Activate()
{
    // Both the shared flag and Downloader::isOpen must report an open Downloader before existing()
    // is refreshed.
    if (Code::DownloaderOpen && Downloader::isOpen())
        Downloader::existing()->Refresh();
}

void FilenameProblem::Event_Deactivate() { Event_Activate(); }

void FilenameProblem::changeEvent(QEvent* event)
{
    // Activation changes go to Event_Activate or Event_Deactivate inside a guard. The base handler
    // still runs afterwards for every event.
    if (event->type() == QEvent::ActivationChange)
        platform::guard(QStringLiteral("FilenameProblem.Activate"), [this] {
            if (isActiveWindow())
                Event_Activate();
            else
                Event_Deactivate();
        });
    QWidget::changeEvent(event);
}
