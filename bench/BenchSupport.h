#pragma once
// What the benchmarks share: quiet stand-ins for message boxes and the
// desktop, a new database with the schema and seed rows, and a data folder
// of the run's own.
#include "app/Schema.h"
#include "core/Code.h"
#include "db/Database.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstdio>
#include <stdexcept>

namespace bench {

class QuietDialogs : public platform::DialogHandler {
public:
    void message(const QString& text, const QString&) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    bool okCancel(const QString&, const QString&) override { return true; }
};

class QuietDesktop : public platform::DesktopHandler {
public:
    bool openUrl(const QString&) override { return true; }
    bool openFolder(const QString&) override { return true; }
    bool openFile(const QString&) override { return true; }
    void beep() override {}
    bool moveToTrash(const QString&) override { return false; }
};

// The CRC-32 of a file's bytes; 0 when it cannot be read.
inline quint32 fileCrc(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    while (!f.atEnd()) {
        const QByteArray b = f.read(1 << 20);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(b.constData()), uInt(b.size()));
    }
    return quint32(crc);
}

inline void makeDatabase(const QString& path)
{
    db::Database conn;
    if (!conn.open(path, true) || !Schema::createAll(conn, QStringLiteral("000000000000")))
        throw std::runtime_error("can't create the database");
}

// For the life of a run: quiet message boxes and desktop, and a temporary
// data folder with a new database and empty Parts and Downloads folders,
// which the Code module's paths point at.
class DataFolder {
public:
    DataFolder()
    {
        platform::Dialogs::setHandler(&dialogs_);
        platform::Desktop::setHandler(&desktop_);
        Code::AppDataFolder = dir_.path();
        Code::fGlobalDB = dir_.path() + QStringLiteral("/Quorvane-64.sqlite");
        Code::fParts.set(dir_.path() + QStringLiteral("/Parts"));
        Code::fDownloads.set(dir_.path() + QStringLiteral("/Downloads"));
        QDir().mkpath(Code::fParts.get());
        QDir().mkpath(Code::fDownloads.get());
        makeDatabase(Code::fGlobalDB);
    }

private:
    QuietDialogs dialogs_;
    QuietDesktop desktop_;
    QTemporaryDir dir_;
};

}  // namespace bench
