#include "core/Par2Reader.h"

#include "core/DebugLog.h"
#include "core/Digests.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringDecoder>

#include <stdexcept>

namespace Code {

namespace {

// Packet layout: the header, then the fixed fields of a File Description
// body, then the name padded with zero bytes.
constexpr qint64 kHeaderSize = 64;
constexpr qint64 kPacketMd5Offset = 16;
constexpr qint64 kHashedFrom = 32;  // the packet's MD5 covers the rest
constexpr qint64 kTypeOffset = 56;
constexpr qint64 kFixedDescSize = 56;  // file ID, full MD5, 16 KB MD5, length
constexpr qint64 kHash16Offset = 32;   // within the description body
constexpr qint64 kLengthOffset = 48;
constexpr qint64 kMagicSize = 8;
// Names longer than any path Linux accepts are not names; refusing them keeps
// the memory for one packet small even when its length field is absurd.
constexpr quint64 kMaxNameArea = 4096;

quint64 readLE64(const char* p)
{
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<uchar>(p[i]);
    return v;
}

// "PAR2", a zero byte, "PKT"; letters in either case, and a space where the
// zero byte stands is taken as well.
bool isMagicAt(const char* s)
{
    const auto* p = reinterpret_cast<const uchar*>(s);
    return (p[0] | 0x20) == 'p' && (p[1] | 0x20) == 'a' && (p[2] | 0x20) == 'r' && p[3] == '2' &&
           (p[4] == 0 || p[4] == ' ') && (p[5] | 0x20) == 'p' && (p[6] | 0x20) == 'k' &&
           (p[7] | 0x20) == 't';
}

bool isFileDescType(const char* s)
{
    static const char want[] = "filedesc";
    for (int i = 0; i < 8; ++i)
        if ((static_cast<uchar>(s[i]) | 0x20) != static_cast<uchar>(want[i]))
            return false;
    return true;
}

// PAR2 names are commonly UTF-8; bytes that are not valid UTF-8 are taken
// one character per byte.
QString decodeName(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString name = utf8(bytes);
    if (utf8.hasError())
        name = QString::fromLatin1(bytes);
    return name;
}

bool usableAsFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

class Reader {
public:
    Reader(const QString& path, QStringList& names, QStringList& values)
        : file_(path), names_(names), values_(values)
    {
    }

    void run()
    {
        if (!file_.open(QIODevice::ReadOnly))
            throw std::runtime_error("can't open the PAR2 file");
        size_ = file_.size();
        qint64 pos = 0;
        QByteArray block;
        qint64 blockStart = 0;
        while (pos + kMagicSize <= size_) {
            if (pos < blockStart || pos + kMagicSize > blockStart + block.size()) {
                block = readAt(pos, qMin(Par2ScanBlock, size_ - pos));
                blockStart = pos;
                if (block.size() < kMagicSize)
                    break;  // the file shrank under us
            }
            const char* data = block.constData();
            const qint64 last = block.size() - kMagicSize;
            qint64 i = pos - blockStart;
            while (i <= last && !isMagicAt(data + i))
                ++i;
            if (i > last) {
                // Keep the last seven bytes: a magic may straddle the blocks.
                pos = blockStart + last + 1;
                continue;
            }
            pos = packetAt(blockStart + i);
        }
    }

private:
    // Up to n bytes from offset at; fewer only at the end of the file.
    QByteArray readAt(qint64 at, qint64 n)
    {
        if (!file_.seek(at))
            throw std::runtime_error("can't seek in the PAR2 file");
        QByteArray bytes(n, Qt::Uninitialized);
        qint64 got = 0;
        while (got < n) {
            const qint64 r = file_.read(bytes.data() + got, n - got);
            if (r < 0)
                throw std::runtime_error("can't read the PAR2 file");
            if (r == 0)
                break;
            got += r;
        }
        bytes.truncate(got);
        return bytes;
    }

    // Reads the packet whose magic stands at start; returns where scanning
    // goes on, always beyond start. Only a File Description packet whose
    // frame and MD5 are sound is stepped over; anything else is scanned
    // through, so a packet behind a damaged or cut one is still found.
    qint64 packetAt(qint64 start)
    {
        const qint64 next = start + kMagicSize;
        const QByteArray header = readAt(start, kHeaderSize);
        if (header.size() < kHeaderSize)
            return next;
        const quint64 length = readLE64(header.constData() + kMagicSize);
        const auto remaining = static_cast<quint64>(size_ - start);
        if (length < kHeaderSize || length % 4 != 0 || length > remaining)
            return next;
        if (!isFileDescType(header.constData() + kTypeOffset))
            return next;
        if (length < kHeaderSize + kFixedDescSize ||
            length - kHeaderSize - kFixedDescSize > kMaxNameArea)
            return next;

        const auto bodySize = static_cast<qint64>(length) - kHeaderSize;
        const QByteArray body = readAt(start + kHeaderSize, bodySize);
        if (body.size() < bodySize)
            return next;
        // A packet cut short and followed by other data still has a frame
        // that fits; only its MD5 tells, and its name would be garbage.
        QCryptographicHash md5(QCryptographicHash::Md5);
        md5.addData(header.sliced(kHashedFrom));
        md5.addData(body);
        if (md5.result() != header.sliced(kPacketMd5Offset, 16))
            return next;
        QByteArray nameBytes = body.mid(kFixedDescSize);
        nameBytes.replace('\0', QByteArray());  // padding
        const QString name = decodeName(nameBytes).trimmed();
        if (usableAsFileName(name)) {
            const QString value = Str2Hex(body.mid(kHash16Offset, 16)) + QLatin1Char('-') +
                                  QString::number(readLE64(body.constData() + kLengthOffset));
            names_.append(name);
            values_.append(value);
        }
        return start + static_cast<qint64>(length);
    }

    QFile file_;
    qint64 size_ = 0;
    QStringList& names_;
    QStringList& values_;
};

}  // namespace

void ExtractFilesFromPAR2(const QString& par2File, QStringList& names, QStringList& values)
{
    try {
        Reader(par2File, names, values).run();
    } catch (...) {
        try {
            WriteDebug(QStringLiteral("Code.ExtractFilesFromPAR2"), QStringLiteral("Unknown error."));
        } catch (...) {
            // Nothing more to report; the entries found so far stand.
        }
    }
}

}  // namespace Code
