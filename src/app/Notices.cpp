/*
 * Builds several small notice windows on platform::Window: About, a modal Compacting notice,
 * Filename Problem and Folder Totals, plus the free RefreshDownloader function. Shared helpers
 * create fixed-geometry labels in the system font at a given size, and buttons in the default
 * system font. Each constructor sets the title, content size and widgets. Constructors that have
 * an Event_Open call it to fill in or adjust contents. Folder Totals also widens its value labels
 * when its body is resized.
 */
#include "app/Notices.h"

#include "app/App.h"
#include "core/Code.h"
#include "download/window/Downloader.h"
#include "import/NZBParse.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Fonts.h"
#include "platform/Guard.h"
#include "platform/LinkLabel.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QUrl>

#include <cmath>

void RefreshDownloader()
{
    Downloader::RefreshOpen();
}

namespace {

QLabel* label(QWidget* parent, const QString& text, const QRect& where, int pixels, bool bold = false)
{
    auto* l = new QLabel(text, parent);
    QFont f = platform::Fonts::system(pixels);
    f.setBold(bold);
    l->setFont(f);
    l->setGeometry(where);
    // Labels take no mouse or keyboard interaction, so their text cannot be selected or clicked.
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
}

QPushButton* button(QWidget* parent, const QString& caption, const QRect& where)
{
    auto* b = new QPushButton(caption, parent);
    b->setGeometry(where);
    b->setFont(platform::Fonts::system());
    return b;
}

const QString kMakerCompany = QStringLiteral("Pelidorn Software");

}  // namespace

About::About() : platform::Window(Document)
{
    setWindowTitle(QStringLiteral("About Quorvane-64"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setContentSize(428, 260, false);
    QWidget* b = body();
    StaticText5 = label(b, QStringLiteral("Quorvane-64"), QRect(9, 14, 400, 39), 24, true);
    StaticText3 = label(b, QStringLiteral("by"), QRect(9, 56, 400, 20), 12);
    StaticText4 = label(b, kMakerCompany, QRect(9, 78, 400, 45), 24, true);
    // Only the host and path of the home page URL are shown, so any scheme or query is left out of
    // the visible text. A click still opens the full address.
    const QUrl home(Code::QuorvaneHomePage);
    auto* link = new platform::LinkLabel(home.host() + home.path(), b);
    QFont f = platform::Fonts::system(12);
    link->setFont(f);
    link->setGeometry(9, 157, 400, 31);
    link->setWordWrap(false);
    link->setStyleSheet(QStringLiteral("color: rgb(10, 26, 255);"));
    link->setCursor(Qt::ArrowCursor);
    connect(link, &platform::LinkLabel::activated, this,
            [] { platform::Desktop::openUrl(Code::QuorvaneHomePage); });
    StaticText2 = link;
    stVersion = label(b, QStringLiteral("Version"), QRect(9, 198, 400, 15), 12);
    // All five labels span the same 400-pixel width starting at x 9, so centring each one lines
    // them up on one column.
    for (QLabel* l : {StaticText5, StaticText3, StaticText4, StaticText2, stVersion})
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    centreOnScreen();
    Event_Open();
}

void About::Event_Open() { stVersion->setText(QStringLiteral("Version: ") + App::longVersion()); }

Compacting::Compacting() : platform::Window(Document)
{
    setWindowTitle(QStringLiteral("Compacting Database File..."));
    // CustomizeWindowHint without a close-button hint leaves the window with no close button.
    // Application modality blocks other windows while compacting runs.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
    setWindowModality(Qt::ApplicationModal);
    setContentSize(358, 38, false);
    StaticText1 = label(body(), QStringLiteral("This could take a while if the database file is very large."),
                        QRect(2, 4, 354, 32), 12, true);
    StaticText1->setAlignment(Qt::AlignCenter);
    centreOnScreen();
}

FilenameProblem::FilenameProblem() : platform::Window(Document)
{
    setWindowTitle(QStringLiteral("Filename Problem"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setContentSize(421, 194, false);
    // The report name comes from NZBParse::ReportName, so the text names the same file that
    // pbOpen_Action looks for.
    StaticText1 = label(
        body(),
        QStringLiteral(
            "This NZB file contains posts with subjects where Quorvane was not able to extract a filename. A list "
            "of the subjects in question has been created in your Quorvane folder. The file is named: %1. Click "
            "the Open button to view the file.\n\n"
            "Temporary filenames have been assigned. If there are PAR files for this NZB, the unPARing process may "
            "fix the filenames. Otherwise, you will have to do it yourself.\n\n"
            "Click the More Info button to learn more about why this happens.\n\n")
            .arg(QLatin1String(NZBParse::ReportName)),
        QRect(9, 14, 412, 140), 12);
    StaticText1->setWordWrap(true);
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pbMoreInfo = button(body(), QStringLiteral("More Info"), QRect(117, 154, 86, 24));
    pbOpen = button(body(), QStringLiteral("Open"), QRect(215, 154, 86, 24));
    connect(pbMoreInfo, &QPushButton::clicked, this, [this] {
        platform::guard(QStringLiteral("FilenameProblem.pbMoreInfo.Action"), [this] { pbMoreInfo_Action(); });
    });
    connect(pbOpen, &QPushButton::clicked, this,
            [this] { platform::guard(QStringLiteral("FilenameProblem.pbOpen.Action"), [this] { pbOpen_Action(); }); });
    Event_Open();
}

// Sets an absolute 436 by 194, so repeated calls leave the size unchanged.
void FilenameProblem::Event_Open() { setContentSize(436, 194, false); }

void FilenameProblem::pbOpen_Action()
{
    const QString path = Code::AppDataFolder + QLatin1Char('/') + QLatin1String(NZBParse::ReportName);
    // Where the report lies, for a user whose desktop cannot show it.
    const QString couldNot = QStringLiteral("Couldn't open file. Try looking in %1.")
                                 .arg(QDir::toNativeSeparators(Code::AppDataFolder));
    // The message shows when the folder is unknown, the file is missing, or openFileReporting
    // returns false. The callback carries the same text, so a failure reported through it reads
    // the same as one caught here.
    if (Code::AppDataFolder.isEmpty() || !QFileInfo(path).isFile()
        || !platform::Desktop::openFileReporting(path, [couldNot] { platform::Dialogs::message(couldNot); }))
        platform::Dialogs::message(couldNot);
}

void FilenameProblem::pbMoreInfo_Action()
{
    // Resolving an absolute path keeps the home page's scheme and host and replaces its path.
    platform::Desktop::openUrl(QUrl(Code::QuorvaneHomePage).resolved(QUrl(QStringLiteral("/faq/filenames.html?source=Quorvane"))).toString());
}

FolderTotals::FolderTotals() : platform::Window(Document)
{
    setWindowTitle(QStringLiteral("Folder Totals"));
    setContentSize(478, 89, true);
    QWidget* b = body();
    StaticText1 = label(b, QStringLiteral("Your Parts folder contains:"), QRect(14, 14, 180, 20), 12);
    StaticText2 = label(b, QStringLiteral("Your Downloads folder contains:"), QRect(14, 37, 180, 20), 12);
    stParts = label(b, QStringLiteral("0 Files."), QRect(198, 14, 274, 20), 12);
    stDownloads = label(b, QStringLiteral("0 Files."), QRect(198, 37, 274, 20), 12);
    StaticText3 = label(b, QStringLiteral("To turn this feature off, go onto the Setup menu, then to Settings, then to Misc."),
                        QRect(6, 63, 465, 20), 12);
    StaticText1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StaticText2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StaticText3->setAlignment(Qt::AlignCenter);
    Event_Open();
}

QString FolderTotals::FigureLine(qint64 count, double bytes)
{
    const QLocale locale;
    // Bytes become whole mebibytes, rounded half away from zero. For example, 1,572,864 bytes is
    // 1.5 and shows as "2mb.". Counts use the current locale's digit grouping.
    const qint64 mb = std::llround(bytes / 1024.0 / 1024.0);
    return locale.toString(count) + QStringLiteral(" files totaling ") + locale.toString(mb) + QStringLiteral("mb.");
}

void FolderTotals::Event_Open()
{
    // The totals are read from shared Code values each time Event_Open runs. The folders
    // themselves are not counted here.
    stParts->setText(FigureLine(Code::PartsCount, Code::PartsSize));
    stDownloads->setText(FigureLine(Code::DownloadsCount, Code::DownloadsSize));
}

void FolderTotals::bodyResized(const QSize& size)
{
    // Value labels start at x 198, keep a margin of about 6 pixels on the right, and are never
    // narrower than 274. At width 478 they are 274 wide, and at width 600 they are 396.
    const int w = std::max(274, size.width() - 204);
    stParts->resize(w, 20);
    stDownloads->resize(w, 20);
}
