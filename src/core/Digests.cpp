/*
 * Computes file digests as upper-case hexadecimal text: the MD5 of a file's first 16 KB and the
 * CRC-32 of the whole file, read in fixed blocks.
 */
#include "core/Digests.h"

#include "core/DebugLog.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <stdexcept>

namespace Code {

namespace {
constexpr qint64 kHashedPrefix = 16384;
constexpr qint64 kCrcBlock = 4096;
}  // namespace

QString Str2Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString CalcMD5hash16(const QString& file)
{
    const QString place = QStringLiteral("Code.CalcMD5hash16");
    try {
        WriteDebug(place, QStringLiteral("Calculating MD5-16 hash for file: ") +
                              QFileInfo(file).absoluteFilePath());
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("can't open the file");
        QByteArray head(kHashedPrefix, Qt::Uninitialized);
        qint64 got = 0;
        // A read may return fewer bytes than asked, so reading goes on until 16384 bytes are in or
        // the file ends.
        while (got < kHashedPrefix) {
            const qint64 n = f.read(head.data() + got, kHashedPrefix - got);
            if (n < 0)
                throw std::runtime_error("can't read the file");
            if (n == 0)
                break;
            got += n;
        }
        // Truncating keeps a short file's hash to its real bytes; for example, a 100-byte file
        // hashes exactly those 100 bytes.
        head.truncate(got);
        return Str2Hex(QCryptographicHash::hash(head, QCryptographicHash::Md5));
    } catch (...) {
        try {
            WriteDebug(place, QStringLiteral("Unknown error."));
        } catch (...) {
            // The result already says the hash is unknown.
        }
        return QString();
    }
}

QString CalcCRC(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || info.size() < 1)
        return QString();
    QFile f(info.absoluteFilePath());
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("can't open the file for its CRC");
    // Unlike CalcCRC's empty-file case, open and read failures here throw to the caller.
    uLong crc = crc32(0L, Z_NULL, 0);
    char block[kCrcBlock];
    for (;;) {
        const qint64 n = f.read(block, kCrcBlock);
        if (n < 0)
            throw std::runtime_error("can't read the file for its CRC");
        if (n == 0)
            break;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(block), static_cast<uInt>(n));
    }
    // The checksum is zero-padded to eight digits, so 0x1A2B comes out as "00001A2B".
    return QStringLiteral("%1").arg(static_cast<quint32>(crc), 8, 16, QLatin1Char('0')).toUpper();
}

}  // namespace Code
