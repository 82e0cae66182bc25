// The decoder's worker: joins the part files of one complete file, strips
// UU or Base64 framing, decodes into a temporary file in the Parts folder
// and places the result in the Downloads folder. Part files are deleted
// only once the finished file stands there; every failure keeps them.
// Runs on the Concat thread: it touches no control, only the window's
// fields.

#include "core/Code.h"
#include "core/DebugLog.h"
#include "core/MainThreadMessage.h"
#include "core/PartFile.h"
#include "core/TextUtils.h"
#include "decode/BodyDecode.h"
#include "decode/Decoder.h"
#include "decode/FinishedFile.h"
#include "decode/LeftOverTemps.h"
#include "decode/PlacementRecord.h"
#include "platform/Guard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// Digits in groups of three: 1234567 gives "1,234,567".
QString grouped(qint64 n)
{
    QString digits = QString::number(n < 0 ? -n : n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

// Article text as a name: UTF-8, or one character per byte when it is not.
QString nameText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    return text;
}

// Up to (not including) the next CR or LF from `from`, or to the end.
QByteArray toLineEnd(const QByteArray& text, qsizetype from)
{
    qsizetype end = from;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n')
        ++end;
    return text.mid(from, end - from);
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// The first index from `from` at which `word` (lower case) stands, letter
// case ignored; -1 when it does not. Scans the text in place: a part can
// be large, and it is searched once per part until a name is found.
qsizetype findNoCase(const QByteArray& text, const char* word, qsizetype from)
{
    const qsizetype n = qsizetype(std::strlen(word));
    const char* data = text.constData();
    const char first = word[0];
    const char firstUpper = (first >= 'a' && first <= 'z') ? char(first - 32) : first;
    for (qsizetype i = std::max<qsizetype>(from, 0); i + n <= text.size(); ++i) {
        if (data[i] != first && data[i] != firstUpper)
            continue;
        qsizetype k = 1;
        while (k < n && lower(data[i + k]) == word[k])
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

// The three bytes at `at` read as a number above zero (a UU file mode).
bool modeAboveZero(const QByteArray& text, qsizetype at)
{
    for (qsizetype i = at; i < text.size() && i < at + 3; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        if (c != '0')
            return true;
    }
    return false;
}

}  // namespace

QString Decoder::JoinedFile() const
{
    return decode::JoinedTempPath(PartsFolder, ID);
}

QString Decoder::DecodedFile() const
{
    return decode::DecodedTempPath(PartsFolder, ID);
}

QString Decoder::PartFile(qint64 n) const
{
    return PartsFolder + QLatin1Char('/') + ::PartFile::Name(TheFilename, n);
}

void Decoder::logDecode(const QString& operation, const QString& text) const
{
    Code::WriteDebug(QStringLiteral("Decoder") + QString::number(ID) + QLatin1Char('.') + operation, text);
}

void Decoder::Assemble()
{
    const QString joined = JoinedFile();
    bool joinedMade = false;
    try {
        Encoding.clear();
        RealFilename.clear();
        FileBody.clear();
        LeftOutParts.clear();
        Assembling = true;
        logDecode(QStringLiteral("Assemble"), QStringLiteral("Beginning to assemble: ") + TheFilename);
        // The name comes from the decode list: it must name a file of the
        // two folders, never a path out of them.
        if (!decode::IsPlainName(TheFilename)) {
            logDecode(QStringLiteral("Assemble"), QStringLiteral("Not a file name, nothing assembled: ") + TheFilename);
            Assembling = false;
            return;
        }
        QDir().mkpath(DownloadsFolder);
        TotalDecodeBytes = 0;

        QFile out(joined);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            Assembling = false;
            Code::MessageOnMainThread(QStringLiteral("Decoder.Assemble couldn't create file."));
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
            return;
        }
        joinedMade = true;
        const QString finished = DownloadsFolder + QLatin1Char('/') + TheFilename;

        barMax = TotalParts;
        for (qint64 n = 1; n <= TotalParts; ++n) {
            if (Code::DecodersStopping) {
                // The quit: nothing is placed or deleted; the file is
                // joined again at the next start.
                out.close();
                QFile::remove(joined);
                Assembling = false;
                FileBody = QByteArray();
                logDecode(QStringLiteral("Assemble"), QStringLiteral("Stopped by the quit, part files kept: ") + TheFilename);
                return;
            }
            QFile in(PartFile(n));
            bool joins = false;
            if (in.open(QIODevice::ReadOnly)) {
                FileBody = in.readAll();
                in.close();
                // A part file that another article of this file name left,
                // or one that names no article (empty, cut short), is not
                // this part: the join goes on as for a missing one.
                const ::PartFile::Named named = ::PartFile::NamedIn(FileBody);
                joins = named.namesAny() && (!PartArticles || ::PartFile::StandsFor(named, *PartArticles, n));
                if (!joins) {
                    const QString why = named.namesAny() ? QStringLiteral("Part file of another article left out: ")
                                                         : QStringLiteral("Part file naming no article left out: ");
                    logDecode(QStringLiteral("Assemble"), why + PartFile(n));
                    LeftOutParts.insert(n);
                    FileBody = QByteArray();
                }
            }
            if (joins) {
                if (decode::TakeEncoding(Encoding, FileBody)) {
                    logDecode(QStringLiteral("Assemble"),
                              QStringLiteral("Encoding for part ") + QString::number(n) + QStringLiteral(" is: ") + Encoding);
                }
                if (RealFilename.isEmpty() && !QFileInfo::exists(finished)) {
                    const QString found = CleanFilenameInBody(FileBody);
                    if (found.compare(TheFilename, Qt::CaseInsensitive) == 0) {
                        // The queue's own name, perhaps in other letter
                        // case: the file keeps the queue's spelling, so the
                        // queue and the disk agree byte for byte.
                        RealFilename = TheFilename;
                    } else if (!found.isEmpty()) {
                        logDecode(QStringLiteral("Assemble"), QStringLiteral("Found filename in part ") + QString::number(n)
                                                                  + QStringLiteral(": ") + found);
                        RealFilename = Code::FixFilename(found);
                        if (RealFilename != found)
                            logDecode(QStringLiteral("Assemble"), QStringLiteral("Filename cleaned: ") + RealFilename);
                    }
                }
                FileBody = decode::JoinedText(Encoding, FileBody);
                if (out.write(FileBody) != FileBody.size())
                    throw std::runtime_error("can't write the joined file");
                TotalDecodeBytes = TotalDecodeBytes + static_cast<double>(FileBody.size());
                FileBody = QByteArray();  // one part in memory at a time
            }
            barPosition = n;
            QThread::yieldCurrentThread();
        }
        if (!out.flush())
            throw std::runtime_error("can't write the joined file");
        out.close();
        TotalDecodeBytes = TotalDecodeBytes * 1.2;
        Assembling = false;
    } catch (...) {
        platform::logUnknownError(QStringLiteral("Decoder.Assemble"));
        Assembling = false;
        FileBody = QByteArray();
        if (joinedMade)
            QFile::remove(joined);
        return;
    }
    Decode();
}

bool Decoder::decodeFailed(const QString& text)
{
    logDecode(QStringLiteral("Decode"), text);
    QFile::remove(DecodedFile());
    QFile::remove(JoinedFile());
    std::lock_guard<std::mutex> lock(fieldsLock);
    Decoding = false;
    return false;
}

void Decoder::Decode()
{
    try {
        const QString joined = JoinedFile();
        {
            std::lock_guard<std::mutex> lock(fieldsLock);
            Decoding = true;
            DecodeFileLength = 0;
            statusText = QStringLiteral("Decoding: ") + TheFilename;
            barMax = 100;
            barPosition = 0;
        }
        fTemp = DecodedFile();

        if (Encoding.isEmpty()) {
            decodeFailed(QStringLiteral("No encoding found, part files kept: ") + TheFilename);
            return;
        }
        logDecode(QStringLiteral("Decode"), QStringLiteral("Decoding ") + Encoding + QStringLiteral(" file: ") + TheFilename);
        const double written =
            decode::DecodeJoinedFile(Encoding, joined, fTemp, static_cast<double>(ID), &DecodeFileLength);
        // The last safe point: once the finished file stands in the
        // Downloads folder the decode runs to its hand-over.
        if (Code::DecodersStopping) {
            decodeFailed(QStringLiteral("Stopped by the quit, part files kept: ") + TheFilename);
            return;
        }
        if (written < 0) {
            decodeFailed(QStringLiteral("Decoding failed, part files kept: ") + TheFilename);
            return;
        }
        logDecode(QStringLiteral("Decode"), TheFilename + QStringLiteral(" created. Encoding was ") + Encoding
                                                + QStringLiteral(". Bytes = ") + grouped(QFileInfo(fTemp).size()));

        setStatusText(QStringLiteral("Moving to downloads folder: ") + TheFilename);
        const QString finished = DownloadsFolder + QLatin1Char('/') + TheFilename;
        const bool noted = notePlacement(finished);
        const decode::MoveResult moved = decode::MoveNoReplace(fTemp, finished);
        if (moved != decode::MoveResult::Moved && noted)
            decode::ClearPlacement(TheFilename);
        switch (moved) {
        case decode::MoveResult::Moved:
            break;
        case decode::MoveResult::TargetExists:
            decodeFailed(QStringLiteral("Already in the downloads folder, part files kept: ") + TheFilename);
            return;
        case decode::MoveResult::Failed:
            decodeFailed(QStringLiteral("Can't move to the downloads folder, part files kept: ") + TheFilename);
            return;
        }
        fTemp = finished;

        // The finished file is in place: the joined file and the parts go.
        QFile::remove(joined);
        logDecode(QStringLiteral("Decode"), QStringLiteral("Deleting part files..."));
        for (qint64 n = 1; n <= TotalParts; ++n)
            if (!LeftOutParts.contains(n))  // not this file's
                QFile::remove(PartFile(n));

        QString real = RealFilename;
        if (!real.isEmpty() && real.compare(TheFilename, Qt::CaseInsensitive) != 0) {
            const QString target = DownloadsFolder + QLatin1Char('/') + real;
            if (decode::IsPlainName(real) && decode::MoveNoReplace(fTemp, target) == decode::MoveResult::Moved) {
                fTemp = target;
                logDecode(QStringLiteral("Decode"), QStringLiteral("Renamed: ") + TheFilename
                                                        + QStringLiteral(" to filename found in body: ") + real);
            } else {
                // The name is taken in the Downloads folder: the file keeps
                // its queue name, and so does the queue.
                logDecode(QStringLiteral("Decode"), QStringLiteral("Can't rename ") + TheFilename + QStringLiteral(" to ")
                                                        + real + QStringLiteral(", it keeps its name."));
                real.clear();
                RealFilename.clear();
            }
        }

        std::lock_guard<std::mutex> lock(fieldsLock);
        pTheFilename = TheFilename;
        pRealFilename = real;
        pfTemp = fTemp;
        statusText = QStringLiteral("Waiting. Finished decoding: ") + TheFilename;
        barPosition = 100;
        Decoding = false;
        CallQueueFileDone = true;  // last: the hand-over is complete
    } catch (...) {
        platform::logUnknownError(QStringLiteral("Decoder.Decode"));
        QFile::remove(DecodedFile());
        std::lock_guard<std::mutex> lock(fieldsLock);
        Decoding = false;
    }
}

bool Decoder::notePlacement(const QString& finished)
{
    // An item already under the queue name is not this file: the move is
    // refused, and nothing may later take that item for this row's file.
    if (QFileInfo::exists(finished) || QFileInfo(finished).isSymLink())
        return false;
    // The name the file will end with: the body's, when the rename below
    // can take it.
    QString finalName = TheFilename;
    if (!RealFilename.isEmpty() && RealFilename.compare(TheFilename, Qt::CaseInsensitive) != 0
        && decode::IsPlainName(RealFilename)) {
        const QString target = DownloadsFolder + QLatin1Char('/') + RealFilename;
        if (!QFileInfo::exists(target) && !QFileInfo(target).isSymLink())
            finalName = RealFilename;
    }
    const QString path = QFileInfo(DownloadsFolder + QLatin1Char('/') + finalName).absoluteFilePath();
    if (decode::RecordPlacement(TheFilename, path))
        return true;
    logDecode(QStringLiteral("Decode"), QStringLiteral("Can't note the placing of ") + TheFilename + QStringLiteral(" in the queue."));
    return false;
}

QString Decoder::ExtractFilenameFromBody()
{
    return FilenameInBody(FileBody);
}

QString Decoder::CleanFilenameInBody(const QByteArray& body)
{
    return Code::CleanSQLString(Code::CleanFilename(FilenameInBody(body)));
}

QString Decoder::FilenameInBody(const QByteArray& body)
{
    try {
        const QByteArray& text = body;
        // From the header/body break when it lies in the first 5000 bytes.
        qsizetype from = text.indexOf("\n\r\n");
        if (from < 0 || from >= 5000)
            from = 0;

        const qsizetype ybegin = findNoCase(text, "=ybegin", from);
        if (ybegin >= 0) {
            const qsizetype name = findNoCase(text, "name=", ybegin);
            if (name >= 0)
                return nameText(toLineEnd(text, name + 5)).trimmed();
        }

        for (qsizetype at = findNoCase(text, "begin ", from); at >= 0; at = findNoCase(text, "begin ", at + 1)) {
            const bool lineStart = at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r';
            if (lineStart && modeAboveZero(text, at + 6))
                return nameText(toLineEnd(text, at + 10)).trimmed();
        }

        const qsizetype header = findNoCase(text, "content-transfer-encoding: base64", from);
        if (header >= 0) {
            const qsizetype name = findNoCase(text, "filename=", header);
            if (name < 0)
                return QString();
            QByteArray value = toLineEnd(text, name + 9).trimmed();
            if (value.startsWith('"'))
                value.remove(0, 1);
            if (value.endsWith('"'))
                value.chop(1);
            return nameText(value).trimmed();
        }
        return QString();
    } catch (...) {
        platform::logUnknownError(QStringLiteral("Decoder.ExtractFilenameFromBody"));
        return QString();
    }
}
