/*
 * Checks the files an SFV list names against their CRC-32 values, one row per entry: the listed
 * name, the expected CRC, the computed CRC and a Yes or No verdict. The Select button, or a drop
 * on it, sets fInput and calls StartProcess, which checks the extension, clears the rows and has
 * ParseSFV rebuild them from the list's folder. A file dropped on a row replaces only that row's
 * computed CRC and verdict. The row painter asks CellTextColour and CellBackColour for each row,
 * so the verdict column alone decides which rows are red.
 */
#include "postprocess/par/SFV.h"

#include "core/Code.h"
#include "core/Digests.h"
#include "core/TextUtils.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Fonts.h"
#include "platform/DocumentTypes.h"
#include "platform/Guard.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>

namespace {

// Column indices; ParseSFV, setMatched and CellTextColour all read cells by these.
constexpr int kFile = 0;
constexpr int kExpected = 1;
constexpr int kComputed = 2;
constexpr int kMatched = 3;

// The CRC-32 of a file for the list, or "No File" when there is none.
// "No File" only when nothing is there; a folder or an empty file has no
// CRC and shows an empty cell.
QString crcColumn(const QString& path)
{
    if (!QFileInfo::exists(path))
        return QStringLiteral("No File");
    try {
        // Upper-cased so it reads like the expected column, which ParseSFV also upper-cases.
        return Code::CalcCRC(path).toUpper();
    } catch (const std::exception&) {
        // An unreadable file has no CRC to show; the row reads "No".
        return QString();
    }
}

void setMatched(QTreeWidgetItem* row)
{
    // An empty or "No File" computed cell differs from a hex CRC, so such rows read No.
    const bool yes = row->text(kExpected).compare(row->text(kComputed), Qt::CaseInsensitive) == 0;
    row->setText(kMatched, yes ? QStringLiteral("Yes") : QStringLiteral("No"));
}

// A listed name names a file in the list's own folder, never one elsewhere.
bool plainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

}  // namespace

SFV::SFV() : platform::Window(Document, false), locks_(QSize(800, 296))
{
    setWindowTitle(QStringLiteral("SFV Checker"));
    setContentSize(800, 296, true);
    body()->setMinimumSize(400, 150);

    list = new platform::FileDropList(body());
    list->setGeometry(0, 0, 800, 248);
    list->setRootIsDecorated(false);
    list->setColumnCount(4);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(QHeaderView::Interactive);
    list->setUniformRowHeights(true);
    auto* painter = new platform::RowPainter(list);
    painter->rowHeight = 25;
    painter->textColour = [this](int row) { return CellTextColour(row); };
    painter->backColour = [](int row) { return CellBackColour(row); };
    list->setItemDelegate(painter);

    pbSelectFile = new platform::FileDropButton(QStringLiteral("Select SFV File"), body());
    pbSelectFile->setGeometry(659, 261, 129, 24);
    pbSelectFile->setToolTip(QStringLiteral("You can also drag an SFV file from your desktop and drop it here."));
    pbHelp = new QPushButton(QStringLiteral("Help"), body());
    pbHelp->setGeometry(12, 261, 100, 24);

    using E = platform::EdgeLocks;
    // The list follows all four edges of the body as it grows, and each button keeps its distance
    // to the bottom and its own side of the 800 by 296 layout.
    locks_.add(list, E::Left | E::Top | E::Right | E::Bottom);
    locks_.add(pbSelectFile, E::Right | E::Bottom);
    locks_.add(pbHelp, E::Left | E::Bottom);

    connect(pbSelectFile, &QPushButton::clicked, this,
            [this] { platform::guard(QStringLiteral("SFV.pbSelectFile"), [this] { pbSelectFile_Action(); }); });
    pbSelectFile->dropped = [this](const QStringList& files) {
        platform::guard(QStringLiteral("SFV.pbSelectFile"), [&] { pbSelectFile_DropObject(files); });
    };
    list->dropped = [this](const QStringList& files, const QPoint& where) {
        platform::guard(QStringLiteral("SFV.list"), [&] { list_DropObject(files, where); });
    };
    connect(pbHelp, &QPushButton::clicked, this,
            [this] { platform::guard(QStringLiteral("SFV.pbHelp"), [this] { pbHelp_Action(); }); });

    AdjustForMac();
    list->setHeaderLabels({QStringLiteral("File"), QStringLiteral("CRC-32 #1"), QStringLiteral("CRC-32 #2"),
                           QStringLiteral("Matched?")});
    platform::setColumnWidths(list, QStringLiteral("539,80,80,80"));
    list->headerItem()->setTextAlignment(kFile, Qt::AlignLeft | Qt::AlignVCenter);
    for (int c = kExpected; c <= kMatched; ++c)
        list->headerItem()->setTextAlignment(c, Qt::AlignCenter);
}

void SFV::AdjustForMac()
{
    pbSelectFile->setFont(platform::Fonts::system());
    pbHelp->setFont(platform::Fonts::system());
}

void SFV::bodyResized(const QSize& size) { locks_.apply(size); }

void SFV::pbSelectFile_Action()
{
    // ChooseFile, when set, takes the place of the file dialog; an empty result leaves the rows as
    // they are.
    const QString file = ChooseFile ? ChooseFile() : FileTypes::chooseFile(this, FileTypes::kSpecialAny);
    if (file.isEmpty())
        return;
    fInput = file;
    StartProcess();
}

void SFV::pbSelectFile_DropObject(const QStringList& files)
{
    if (files.isEmpty())
        return;
    // Only the first dropped file is taken.
    fInput = files.first();
    StartProcess();
}

void SFV::StartProcess()
{
    // Only the last four characters are tested, case folded: Set.SFV passes, set.sfv.txt does not.
    // The list is cleared only after this check, so a refused file leaves the current rows in
    // place.
    if (QFileInfo(fInput).fileName().right(4).toLower() != QLatin1String(".sfv")) {
        platform::Dialogs::message(
            QStringLiteral("This does not appear to be an SFV file. Please select a file that ends with '.sfv'"));
        return;
    }
    list->clear();
    // The list is already cleared here, so a list that fails to parse leaves no rows.
    if (!ParseSFV())
        platform::Dialogs::message(QStringLiteral("Unable to parse SFV file."));
}

bool SFV::ParseSFV()
{
    QFile file(fInput);
    // isFile turns away a folder whose name ends in .sfv.
    if (!QFileInfo(fInput).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    const QString folder = QFileInfo(fInput).absolutePath();
    // Lines end at LF, CR LF or CR.
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    // CR LF is folded first; folding lone CR first would turn each CR LF into two breaks and an
    // extra empty line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char(';')))
            continue;
        // The code takes j as the position, counted from 1, of the last space, 0 when there is
        // none. For "my movie.r00 1a2b3c4d", j is 13: mid gives "1a2b3c4d", upper-cased to
        // "1A2B3C4D", and left gives "my movie.r00 ", trimmed to the name, so names may hold
        // spaces.
        const qint64 j = Code::InstrRev(line, QStringLiteral(" "));
        if (j == 0)
            continue;
        const QString expected = line.mid(j, 999).toUpper();
        const QString name = line.left(j).trimmed();
        auto* row = new QTreeWidgetItem(list, {name, expected});
        row->setTextAlignment(kFile, Qt::AlignLeft | Qt::AlignVCenter);
        for (int c = kExpected; c <= kMatched; ++c)
            row->setTextAlignment(c, Qt::AlignCenter);
        // Names that fail plainName are never looked up and read No File.
        row->setText(kComputed, plainName(name) ? crcColumn(folder + QLatin1Char('/') + name) : QStringLiteral("No File"));
        setMatched(row);
    }
    return true;
}

void SFV::list_DropObject(const QStringList& files, const QPoint& where)
{
    // A drop outside any row finds no item; the window beeps and nothing changes.
    QTreeWidgetItem* row = list->itemAt(where);
    if (!row) {
        platform::Desktop::beep();
        return;
    }
    const QString file = files.value(0);
    // With no file name the cell reads No File; otherwise the dropped file's CRC is shown wherever
    // that file lies, and the verdict is redone against the row's expected value.
    row->setText(kComputed, file.isEmpty() ? QStringLiteral("No File") : crcColumn(file));
    setMatched(row);
}

void SFV::pbHelp_Action() { platform::Desktop::openUrl(Code::QuorvaneHomePage + QStringLiteral("help/sfv.html")); }

QColor SFV::CellTextColour(int row) const
{
    const QTreeWidgetItem* item = list->topLevelItem(row);
    // Yes rows, and row numbers with no item, stay black.
    if (item && item->text(kMatched) == QLatin1String("No"))
        return QColor(255, 0, 0);
    return QColor(0, 0, 0);
}

// Row 0 is white, row 1 pale cyan, row 2 white again.
QColor SFV::CellBackColour(int row) { return row % 2 == 0 ? QColor(255, 255, 255) : QColor(204, 255, 255); }
