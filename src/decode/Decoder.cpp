#include "decode/Decoder.h"

#include "core/Code.h"
#include "core/Task.h"
#include "db/Database.h"
#include "platform/Guard.h"

#include <QEvent>
#include <QPushButton>

#include <algorithm>

Decoder::Decoder()
{
    setAttribute(Qt::WA_DeleteOnClose);
    pbStart = new QPushButton(QStringLiteral("Start"), this);
    pbStart->setGeometry(10, 10, 80, 24);
    pbStop = new QPushButton(QStringLiteral("Stop"), this);
    pbStop->setGeometry(100, 10, 80, 24);
    connect(pbStart, &QPushButton::clicked, this, [this] { pbStart_Action(); });
    connect(pbStop, &QPushButton::clicked, this, [this] { pbStop_Action(); });
}

Decoder::~Decoder()
{
    // A decoder deleted outright (not closed) must still outlive the
    // assembly running on it.
    Concat::WaitFor(this);
    std::lock_guard<std::mutex> lock(Code::DecodersLock);
    Code::Decoders.erase(std::remove(Code::Decoders.begin(), Code::Decoders.end(), this), Code::Decoders.end());
}

Decoder* Decoder::findOpen(qint64 id)
{
    std::lock_guard<std::mutex> lock(Code::DecodersLock);
    for (Decoder* d : Code::Decoders)
        if (d->ID == id)
            return d;
    return nullptr;
}

void Decoder::Init()
{
    platform::guard(QStringLiteral("Decoder.Init"), [&] {
        Code::TopDecoderID = ID;
        setWindowTitle(QStringLiteral("Decoder %1").arg(ID));
        pbStop->setEnabled(false);
        Mode = QStringLiteral("Wait");
        db::Database conn;
        if (!conn.open(Code::fGlobalDB))
            return;
        const db::Row row = conn.first(QStringLiteral("Select * from Decoders where ID=?"), {ID});
        if (row.columnCount() == 0)
            return;
        int top = static_cast<int>(row.integer(QStringLiteral("Top")));
        if (top <= 0)
            top = 70;
        const int w = std::max(static_cast<int>(row.integer(QStringLiteral("Width"))), minimumWidth());
        const int h = std::max(static_cast<int>(row.integer(QStringLiteral("Height"))), minimumHeight());
        setGeometry(static_cast<int>(row.integer(QStringLiteral("Left"))), top, w, h);
    });
}

void Decoder::pbStart_Action()
{
    Mode = QStringLiteral("Scan");
    pbStart->setEnabled(false);
    pbStop->setEnabled(true);
}

void Decoder::pbStop_Action()
{
    Mode = QStringLiteral("Wait");
    pbStart->setEnabled(true);
    pbStop->setEnabled(false);
}

void Decoder::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Code::TopDecoderID = ID;
    QWidget::changeEvent(event);
}

void Decoder::closeEvent(QCloseEvent* event)
{
    platform::guard(QStringLiteral("Decoder.Close"), [&] {
        db::Database conn;
        if (!conn.open(Code::fGlobalDB))
            return;
        db::Transaction t(conn);
        conn.exec(QStringLiteral("Update Decoders Set Top=?, Left=?, Height=?, Width=? where ID=?"),
                  {geometry().top(), geometry().left(), height(), width(), ID});
        t.commit();
    });
    QWidget::closeEvent(event);
}

void Decoder::Assemble() {}
