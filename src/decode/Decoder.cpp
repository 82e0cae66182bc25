#include "decode/Decoder.h"

#include "core/Code.h"
#include "core/Task.h"
#include "db/Database.h"
#include "platform/Guard.h"

#include <algorithm>

Decoder::Decoder()
{
    setAttribute(Qt::WA_DeleteOnClose);
    std::lock_guard<std::mutex> lock(Code::DecodersLock);
    Code::Decoders.push_back(this);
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

void Decoder::Assemble() {}
