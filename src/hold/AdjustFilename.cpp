#include "hold/AdjustFilename.h"

#include "core/Code.h"
#include "core/JobRenames.h"
#include "core/TextUtils.h"
#include "platform/Dialogs.h"
#include "queue/Queue.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>

namespace {
constexpr int kFormWidth = 640;
constexpr int kFormHeight = 224;
}

AdjustFilename::AdjustFilename()
{
    setWindowTitle(QStringLiteral("Adjust Filename"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setMinimumSize(64, 64);
    resize(kFormWidth, kFormHeight);

    auto label = [this](const QString& text, const QRect& r, Qt::Alignment a) {
        auto* l = new QLabel(text, this);
        l->setGeometry(r);
        l->setAlignment(a | Qt::AlignVCenter);
        return l;
    };
    StaticText1 = label(QStringLiteral("Subject:"), QRect(20, 22, 63, 20), Qt::AlignRight);
    efSubject = new QPlainTextEdit(this);
    efSubject->setGeometry(95, 20, 525, 47);
    StaticText2 = label(QStringLiteral("Filename Extracted:"), QRect(7, 75, 76, 30), Qt::AlignRight);
    StaticText2->setWordWrap(true);
    stFilename = label(QStringLiteral("bla, bla, bla."), QRect(95, 85, 525, 20), Qt::AlignLeft);
    StaticText3 = label(QStringLiteral("Change to:"), QRect(20, 120, 63, 16), Qt::AlignRight);
    efNewFilename = new QPlainTextEdit(this);
    efNewFilename->setGeometry(95, 116, 525, 47);
    pbChange = new QPushButton(QStringLiteral("Change Filename"), this);
    pbChange->setGeometry(253, 182, 134, 22);
    pbChange->setAutoDefault(false);
    setTabOrder(efSubject, efNewFilename);
    setTabOrder(efNewFilename, pbChange);
    connect(pbChange, &QPushButton::clicked, this, [this] { pbChange_Action(); });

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
    QFont f = pbChange->font();
    f.setPointSize(QFont().pointSize());
    pbChange->setFont(f);
}

void AdjustFilename::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int dw = width() - kFormWidth;
    const int dh = height() - kFormHeight;
    efSubject->setGeometry(95, 20, 525 + dw, 47 + dh);
    StaticText2->move(7, 75 + dh);
    stFilename->setGeometry(95, 85 + dh, 525 + dw, 20);
    StaticText3->move(20, 120 + dh);
    efNewFilename->setGeometry(95, 116 + dh, 525 + dw, 47);
    pbChange->move(253, 182 + dh);
}

void AdjustFilename::Init(const QString& ID)
{
    NZBFilesID = ID;
    bool numeric = false;
    const qint64 key = ID.toLongLong(&numeric);
    const db::Row row = db.first(QStringLiteral("Select Subject, Filename from NZBFiles where ID=?"),
                                 {numeric ? QVariant(key) : QVariant(ID)});
    if (row.columnCount() == 0)
        return;
    efSubject->setPlainText(row.text(QStringLiteral("Subject")));
    stFilename->setText(row.text(QStringLiteral("Filename")));
    efNewFilename->setPlainText(stFilename->text());
}

void AdjustFilename::pbChange_Action()
{
    const QString oldName = stFilename->text();
    QString newName = efNewFilename->toPlainText();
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
    {
        bool numeric = false;
        const qint64 key = NZBFilesID.toLongLong(&numeric);
        db::Transaction t(db);
        db.exec(QStringLiteral("Update NZBFiles Set Filename=? where ID=?"),
                {newName, numeric ? QVariant(key) : QVariant(NZBFilesID)});
        t.commit();
    }
    Queue::instance()->UpdateFilename(NZBFilesID, newName);
    Code::UpdateParJobFiles(oldName, newName);
    Code::UpdateRarJobFiles(oldName, newName);
    Code::UpdateMoveJobFiles(oldName, newName);
    close();
}
