#include "hold/AdjustFilename.h"

#include "config/settings/EditFieldMenu.h"
#include "core/Code.h"
#include "core/JobRenames.h"
#include "core/PartFile.h"
#include "core/TextUtils.h"
#include "platform/Dialogs.h"
#include "platform/Fonts.h"
#include "platform/Guard.h"
#include "queue/Queue.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

namespace {
constexpr int kFormWidth = 640;
constexpr int kFormHeight = 224;

// An ID as a value to bind: a number when it reads as one.
QVariant idValue(const QString& id)
{
    bool numeric = false;
    const qint64 key = id.toLongLong(&numeric);
    return numeric ? QVariant(key) : QVariant(id);
}
}

AdjustFilename::AdjustFilename() : platform::Window(Document, true)
{
    setWindowTitle(QStringLiteral("Adjust Filename"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setContentSize(kFormWidth, kFormHeight, true);
    body()->setMinimumSize(64, 64);
    QWidget* b = body();

    auto label = [b](const QString& text, const QRect& r, Qt::Alignment a) {
        auto* l = new QLabel(text, b);
        l->setGeometry(r);
        l->setAlignment(a | Qt::AlignVCenter);
        return l;
    };
    StaticText1 = label(QStringLiteral("Subject:"), QRect(20, 22, 63, 20), Qt::AlignRight);
    efSubject = new QPlainTextEdit(b);
    efSubject->setGeometry(95, 20, 525, 47);
    StaticText2 = label(QStringLiteral("Filename Extracted:"), QRect(7, 75, 76, 30), Qt::AlignRight);
    StaticText2->setWordWrap(true);
    stFilename = label(QStringLiteral("bla, bla, bla."), QRect(95, 85, 525, 20), Qt::AlignLeft);
    // A name is shown as it is, never read as markup.
    stFilename->setTextFormat(Qt::PlainText);
    StaticText3 = label(QStringLiteral("Change to:"), QRect(20, 120, 63, 16), Qt::AlignRight);
    efNewFilename = new QPlainTextEdit(b);
    efNewFilename->setGeometry(95, 116, 525, 47);
    pbChange = new QPushButton(QStringLiteral("Change Filename"), b);
    pbChange->setGeometry(253, 182, 134, 22);
    pbChange->setAutoDefault(false);
    setTabOrder(efSubject, efNewFilename);
    setTabOrder(efNewFilename, pbChange);
    connect(pbChange, &QPushButton::clicked, this, [this] { pbChange_Action(); });
    for (QWidget* w : {static_cast<QWidget*>(StaticText1), static_cast<QWidget*>(efSubject),
                       static_cast<QWidget*>(StaticText2), static_cast<QWidget*>(stFilename),
                       static_cast<QWidget*>(StaticText3), static_cast<QWidget*>(efNewFilename),
                       static_cast<QWidget*>(pbChange)}) {
        QFont f = platform::Fonts::system(12);
        w->setFont(f);
    }

    fieldMenu = new EditFieldMenu(this);
    fieldMenu->attach(efSubject);
    fieldMenu->attach(efNewFilename);

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    Event_Open();
}

void AdjustFilename::Event_Open()
{
    AdjustForMac();
    if (!db.open(Code::fGlobalDB))
        platform::Dialogs::message(QStringLiteral("Can't open Quorvane-64.sqlite database file."));
}

void AdjustFilename::AdjustForMac()
{
    QFont f = platform::Fonts::system();
    pbChange->setFont(f);
}

void AdjustFilename::bodyResized(const QSize& size)
{
    const int dw = size.width() - kFormWidth;
    const int dh = size.height() - kFormHeight;
    efSubject->setGeometry(95, 20, 525 + dw, 47 + dh);
    StaticText2->move(7, 75 + dh);
    stFilename->setGeometry(95, 85 + dh, 525 + dw, 20);
    StaticText3->move(20, 120 + dh);
    efNewFilename->setGeometry(95, 116 + dh, 525 + dw, 47);
    pbChange->move(253, 182 + dh);
}

void AdjustFilename::Init(const QString& ID)
{
    platform::guard(QStringLiteral("AdjustFilename.Init"), [&] {
        db::Row row;
        try {
            row = db.first(QStringLiteral("Select Subject, Filename from NZBFiles where ID=?"), {idValue(ID)});
        } catch (const db::Error&) {
            return;  // no connection: nothing to fill
        }
        // Without a row the dialog keeps showing the file it had, and goes on
        // acting on that file: the ID and the labels always agree.
        if (row.columnCount() == 0)
            return;
        NZBFilesID = ID;
        efSubject->setPlainText(row.text(QStringLiteral("Subject")));
        stFilename->setText(row.text(QStringLiteral("Filename")));
        efNewFilename->setPlainText(stFilename->text());
    });
}

void AdjustFilename::pbChange_Action()
{
    platform::guard(QStringLiteral("AdjustFilename.pbChange.Action"), [&] { changeFilename(); });
}

namespace {

// Part files already saved follow the file's new name, so they still count
// as done and are not fetched again. A part file of the new name that is
// there already is left alone.
void renamePartFiles(const QString& oldName, const QString& newName)
{
    if (Code::fParts.isEmpty())
        return;
    const QDir parts(Code::fParts.get());
    for (const QString& entry : parts.entryList(QDir::Files | QDir::Hidden)) {
        if (PartFile::IsPartOf(entry, oldName))
            QFile::rename(parts.filePath(entry), parts.filePath(PartFile::Renamed(entry, oldName, newName)));
    }
}

}  // namespace

void AdjustFilename::changeFilename()
{
    const QString oldName = stFilename->text();
    // The part files of the file are renamed with it: not while a run may
    // be saving more of them, nor while a decoder joins them or waits to.
    if (Code::Downloading) {
        platform::Dialogs::message(QStringLiteral("You must stop the Downloader to use this button."));
        return;
    }
    if (Queue::instance()->pendingDecodes().contains(oldName.toCaseFolded())) {
        platform::Dialogs::message(
            QStringLiteral("This file is being decoded. Please try again when the decoder has finished with it."));
        return;
    }
    // The area breaks lines with "\n"; the name cleaning removes line breaks
    // only as carriage returns.
    QString newName = efNewFilename->toPlainText().replace(QLatin1Char('\n'), QLatin1Char('\r'));
    if (newName.isEmpty() || newName == oldName) {
        platform::Dialogs::message(QStringLiteral("Please enter a new filename."));
        return;
    }
    newName = Code::FixFilename(newName);
    efNewFilename->setPlainText(newName);
    if (newName.isEmpty()) {
        platform::Dialogs::message(QStringLiteral("Please enter a new filename."));
        return;
    }
    // The queue list and the job tables follow only a name the queue row
    // really carries now; otherwise they would name a file that is not queued.
    // The name is checked again under the write lock: an import may have
    // taken it since.
    bool stored = false;
    try {
        db::Transaction t(db, db::Transaction::Lock::Immediate);
        stored = t.ok() && !Code::NameTaken(db, newName, idValue(NZBFilesID).toLongLong())
                 && db.exec(QStringLiteral("Update NZBFiles Set Filename=? where ID=?"), {newName, idValue(NZBFilesID)})
                 && db.changes() == 1 && t.commit();
    } catch (const db::Error&) {
        stored = false;
    }
    if (!stored) {
        platform::Dialogs::message(QStringLiteral("The filename could not be changed."));
        return;
    }
    Code::QueueNamesChanged();
    renamePartFiles(oldName, newName);
    Queue::instance()->UpdateFilename(NZBFilesID, newName);
    Code::UpdateParJobFiles(oldName, newName);
    Code::UpdateRarJobFiles(oldName, newName);
    Code::UpdateMoveJobFiles(oldName, newName);
    close();
}
