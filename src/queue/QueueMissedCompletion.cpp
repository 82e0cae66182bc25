// Completions cut short between a decoder's placing of a file and the
// queue's record of it. The row's Path notes where the file will end
// (decode/PlacementRecord.h), or, without a note, the file stands under
// its queue name beside its own part files; the load finds such rows, and
// the window's interface tick finishes them as the decoder's hand-over
// would have.

#include "queue/Queue.h"

#include "app/App.h"
#include "core/BodyEncodings.h"
#include "core/Code.h"
#include "core/DebugLog.h"
#include "core/PartFile.h"
#include "core/TextUtils.h"
#include "core/Yenc.h"
#include "decode/BodyDecode.h"
#include "decode/Decoder.h"
#include "decode/FinishedFile.h"
#include "decode/PlacementRecord.h"
#include "platform/Guard.h"
#include "queue/QueuePartFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace {

QString partPath(const QString& filename, qint64 number)
{
    return Code::fParts.get() + QLatin1Char('/') + PartFile::Name(filename, number);
}

bool anyPartLeft(const QString& filename, qint64 totalParts)
{
    for (qint64 n = 1; n <= totalParts; ++n)
        if (QFileInfo::exists(partPath(filename, n)))
            return true;
    return false;
}

// A database error counts as taken: the file then keeps its queue name.
bool nameTakenIn(db::Database& conn, const QString& name)
{
    try {
        return Code::NameTaken(conn, name);
    } catch (const db::Error&) {
        return true;
    }
}

bool present(const QString& path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }

struct OwnPart {
    qint64 number;  // the part's number
    QString path;
};

// The part files left of `filename` that hold its own articles, in order:
// one that an earlier file of the name left tells nothing of this one.
std::vector<OwnPart> ownPartFiles(const QString& filename, qint64 totalParts, const QString& partList)
{
    const QMultiHash<qint64, QByteArray> articles = QueuePartFiles::ArticlesByNumber(partList);
    std::vector<OwnPart> parts;
    for (qint64 n = 1; n <= totalParts; ++n) {
        const QString path = partPath(filename, n);
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            continue;
        if (PartFile::StandsFor(PartFile::NamedIn(in.read(PartFile::kHeadBytes)), articles, n))
            parts.push_back({n, path});
    }
    return parts;
}

// The name the articles in `parts` give their file, read as the decoder
// reads it: from the first part that carries one.
QString nameInParts(const std::vector<OwnPart>& parts)
{
    for (const OwnPart& part : parts) {
        QFile in(part.path);
        if (!in.open(QIODevice::ReadOnly))
            continue;
        const QString name = Decoder::CleanFilenameInBody(in.readAll());
        if (!name.isEmpty())
            return name;
    }
    return QString();
}

// ---- Whether a file is the decode of its part files.

// The yEnc framing of one article: the file's size, this part's first and
// last byte (counted from 1) and the whole file's CRC, where given.
struct YencFrame {
    qint64 size = -1;
    qint64 begin = -1;
    qint64 end = -1;
    std::optional<quint32> crc;
};

// The keyword line of a lower-cased article that begins with `keyword`;
// empty when there is none.
QByteArray keywordLine(const QByteArray& lower, const char* keyword)
{
    const qsizetype at = lower.indexOf(QByteArray("\n") + keyword);
    if (at < 0)
        return QByteArray();
    qsizetype end = at + 1;
    while (end < lower.size() && lower[end] != '\r' && lower[end] != '\n')
        ++end;
    return lower.mid(at + 1, end - at - 1);
}

// The value after " key=" on a keyword line (lower case), read as a number
// in `base`; nothing when absent or not a number.
std::optional<qint64> keywordValue(const QByteArray& line, const char* key, int base = 10)
{
    const QByteArray needle = QByteArray(" ") + key + '=';
    const qsizetype at = line.indexOf(needle);
    if (at < 0)
        return std::nullopt;
    const qsizetype from = at + needle.size();
    qsizetype to = from;
    while (to < line.size() && line[to] != ' ')
        ++to;
    bool ok = false;
    const qint64 v = line.mid(from, to - from).toLongLong(&ok, base);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

YencFrame frameOf(const QByteArray& article)
{
    YencFrame frame;
    const QByteArray lower = article.toLower();
    QByteArray begin = keywordLine(lower, "=ybegin ");
    // The name comes last and may hold anything, "size=" too.
    const qsizetype name = begin.indexOf(" name=");
    if (name >= 0)
        begin.truncate(name);
    frame.size = keywordValue(begin, "size").value_or(-1);
    const QByteArray part = keywordLine(lower, "=ypart ");
    frame.begin = keywordValue(part, "begin").value_or(-1);
    frame.end = keywordValue(part, "end").value_or(-1);
    // A value that is no 32-bit CRC proves nothing: it counts as absent.
    if (const auto crc = keywordValue(keywordLine(lower, "=yend "), "crc32", 16); crc && *crc >= 0 && *crc <= 0xFFFFFFFFLL)
        frame.crc = quint32(*crc);
    return frame;
}

// A scratch file without a name, for the decoder's routines, which take
// paths: it goes with its descriptor, so that no end of the program, a
// kill included, leaves it behind. It lies in the Parts folder's file
// system, as the decoder's own temporary files do, or else in the
// system's temporary folder; only where neither can hold a file without
// a name is one named there for as long as it takes to remove the name.
class ScratchFile {
public:
    ScratchFile()
    {
        for (const QString& folder : {Code::fParts.get(), QDir::tempPath()}) {
            if (folder.isEmpty())
                continue;
            fd_ = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
            if (fd_ >= 0)
                return;
        }
        QByteArray name = QFile::encodeName(QDir::tempPath() + QStringLiteral("/QV-scratch-XXXXXX"));
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ >= 0)
            ::unlink(name.constData());
    }
    ~ScratchFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // A path that opens the file while this object holds it.
    QString path() const { return QStringLiteral("/proc/self/fd/") + QString::number(fd_); }
    bool write(const QByteArray& bytes)
    {
        QFile out(path());
        return out.open(QIODevice::WriteOnly | QIODevice::Append) && out.write(bytes) == bytes.size() && out.flush();
    }

private:
    int fd_ = -1;
};

// The bytes a part file decodes to, through the decoder's own yEnc
// decoder; nothing when it cannot be decoded.
std::optional<QByteArray> decodedPart(const QString& partFile)
{
    ScratchFile out;
    if (!out.isOpen() || Code::DecodeYencFile(partFile, out.path(), -1) < 0)
        return std::nullopt;
    QFile in(out.path());
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    return in.readAll();
}

// Whether `file` begins with the bytes in `decoded`, a file of their own.
bool beginsWith(QFile& file, QFile& decoded)
{
    if (decoded.size() > file.size() || !file.seek(0))
        return false;
    for (;;) {
        const QByteArray mine = decoded.read(1 << 20);
        if (mine.isEmpty())
            return decoded.error() == QFileDevice::NoError;
        if (file.read(mine.size()) != mine)
            return false;
    }
}

// The most text of a first part decoded for a quick look: enough to
// tell most files apart, little enough to cost little however long the
// post.
constexpr qsizetype kQuickLookText = 1 << 20;

// A quick look at the start of the joined text, `firstArticle` being the
// article of its first part in `encoding`: false when `file` cannot begin
// with the decode of that text's head, and so is not the decode of the
// whole. The head decodes as it does within the whole: Base64 is decoded
// as a stream, each byte written as soon as its bits are in, wherever the
// text is cut; a UU line is decoded once read to its line break, and the
// head's last line may run on in the rest of the text, so the head ends
// at a line break. True, too, when no look can be taken.
bool mayBeDecodeOf(QFile& file, const QString& encoding, const QByteArray& firstArticle)
{
    const bool uu = encoding == QLatin1String("UU");
    if (!uu && encoding != QLatin1String("Base64"))
        return true;
    QByteArray head = decode::JoinedText(encoding, firstArticle, kQuickLookText);
    if (uu)
        head.truncate(head.lastIndexOf('\n') + 1);
    if (head.isEmpty())
        return true;
    ScratchFile text;
    ScratchFile decoded;
    if (!text.isOpen() || !decoded.isOpen() || !text.write(head)
        || decode::DecodeJoinedFile(encoding, text.path(), decoded.path(), -1) < 0)
        return true;
    QFile result(decoded.path());
    return !result.open(QIODevice::ReadOnly) || beginsWith(file, result);
}

// Whether `file` holds what the decoder makes of `parts`: they are joined
// and decoded by the decoder's own routines into scratch files, and the
// result is compared byte for byte. A file of the user's under the name
// stays there, and is looked at again at every load: quick looks turn
// most such files away first. They never accept a file; only the whole
// decode does. `firstArticle`: the article of the first of `parts`.
bool holdsDecodeOf(QFile& file, const std::vector<OwnPart>& parts, const QByteArray& firstArticle)
{
    qint64 textSize = 0;
    for (const OwnPart& part : parts)
        textSize += QFileInfo(part.path).size();
    QString encoding;
    decode::TakeEncoding(encoding, firstArticle);
    // The joined text is never longer than the part files.
    if (file.size() > decode::LargestDecode(encoding, textSize))
        return false;
    if (!encoding.isEmpty() && !mayBeDecodeOf(file, encoding, firstArticle))
        return false;
    encoding.clear();
    ScratchFile joined;
    ScratchFile decoded;
    if (!joined.isOpen() || !decoded.isOpen())
        return false;
    for (const OwnPart& part : parts) {
        QFile in(part.path);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        const QByteArray article = in.readAll();
        decode::TakeEncoding(encoding, article);
        if (!joined.write(decode::JoinedText(encoding, article)))
            return false;
    }
    if (decode::DecodeJoinedFile(encoding, joined.path(), decoded.path(), -1) < 0)
        return false;
    QFile result(decoded.path());
    return result.open(QIODevice::ReadOnly) && result.size() == file.size() && beginsWith(file, result);
}

std::optional<quint32> crcOfFile(QFile& file)
{
    if (!file.seek(0))
        return std::nullopt;
    uLong crc = crc32(0L, Z_NULL, 0);
    QByteArray block;
    while (!(block = file.read(1 << 20)).isEmpty())
        crc = crc32(crc, reinterpret_cast<const Bytef*>(block.constData()), uInt(block.size()));
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return quint32(crc);
}

// Whether the bytes of `finished` are the decode of the row's own part
// files `parts` (of `totalParts`): a name in the Downloads folder is no
// proof, a user's own file may stand under it. yEnc articles say where
// each part's bytes go and how long the file is; every part left must
// decode to the file's bytes at its place, the file must have the posted
// length and, where the poster gave the file's CRC, that CRC. With every
// part there, their bytes must cover the whole file; with some gone, the
// parts left vouch only for their own ranges, so the rest must be borne
// out by the posted CRC, or nothing is proven. Articles without yEnc
// framing say nothing of where their bytes go: without a note they prove
// nothing.
//
// `placingNoted`: the row notes that a decoder placed the file. The note
// is written before the move and taken back when the move is refused; a
// cut, or a take-back that failed, can leave it over a file the decoder
// never placed. So the parts left must still be found in the file at
// their places, while the bytes of parts already removed are taken on the
// note's word. Articles without yEnc framing to read (UU, Base64) give no
// places: the parts left, joined and decoded as the decoder does it, must
// make the very bytes of the file.
bool isDecodeOf(const QString& finished, const std::vector<OwnPart>& parts, qint64 totalParts,
                bool placingNoted = false)
{
    // The decoder places a plain file, never a link to one elsewhere.
    const QFileInfo info(finished);
    QFile file(finished);
    if (parts.empty() || info.isSymLink() || !info.isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    const qint64 length = file.size();
    std::vector<quint32> postedCrcs;
    std::vector<std::pair<qint64, qint64>> ranges;  // [begin, end) of each part
    QByteArray firstArticle;
    for (const OwnPart& part : parts) {
        QFile in(part.path);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        const QByteArray article = in.readAll();
        in.close();
        if (&part == &parts.front())
            firstArticle = article;
        if (Code::DetermineEncoding(article) != QLatin1String("yEnc"))
            return placingNoted && holdsDecodeOf(file, parts, firstArticle);
        const YencFrame frame = frameOf(article);
        // The cheap test first: a file of another length is not this one.
        if (frame.size != length)
            return false;
        qint64 begin = frame.begin;
        if (begin < 0 && totalParts == 1)
            begin = 1;  // a single part needs no part line
        if (begin < 1)
            return false;
        const std::optional<QByteArray> bytes = decodedPart(part.path);
        if (!bytes || (frame.end >= 0 && frame.end - begin + 1 != bytes->size()))
            return false;
        // Written so that no posted value, however large, can overflow.
        if (bytes->size() > length || begin - 1 > length - bytes->size() || !file.seek(begin - 1)
            || file.read(bytes->size()) != *bytes)
            return false;
        ranges.emplace_back(begin - 1, begin - 1 + bytes->size());
        if (frame.crc)
            postedCrcs.push_back(*frame.crc);
    }
    const bool allParts = qint64(parts.size()) == totalParts;
    if (!allParts && postedCrcs.empty() && !placingNoted)
        return false;
    if (allParts) {
        std::sort(ranges.begin(), ranges.end());
        qint64 covered = 0;
        for (const auto& [from, to] : ranges) {
            if (from > covered)
                return false;
            covered = std::max(covered, to);
        }
        if (covered != length)
            return false;
    }
    if (!postedCrcs.empty()) {
        const std::optional<quint32> crc = crcOfFile(file);
        if (!crc)
            return false;
        for (const quint32 posted : postedCrcs)
            if (posted != *crc)
                return false;
    }
    return true;
}

}  // namespace

QSet<QString> Queue::decodesInHand() const
{
    QSet<QString> names = pendingDecodes();
    names.unite(Decoder::NamesBeingHandedOver());
    std::lock_guard<std::mutex> lock(Code::DecodersLock);
    for (const Decoder* d : Code::Decoders) {
        if (!d)
            continue;
        std::lock_guard<std::mutex> fields(d->fieldsLock);
        if (d->CallQueueFileDone)
            names.insert(d->pTheFilename.toCaseFolded());
    }
    return names;
}

bool Queue::takeMissedCompletion(const QString& filename, qint64 totalParts, const QString& notedPath,
                                 const QSet<QString>& inHand)
{
    const QString folder = Code::fDownloads.get();
    if (folder.isEmpty() || !decode::IsPlainName(filename))
        return false;
    // A decoder still at work on the file finishes it itself.
    if (inHand.contains(filename.toCaseFolded()))
        return false;

    MissedCompletion missed;
    missed.filename = filename;
    auto ownParts = [&] {
        const db::Row listed = db.first(QStringLiteral("Select Parts from NZBFiles where Filename=?"), {filename});
        return ownPartFiles(filename, totalParts,
                            listed.columnCount() > 0 ? listed.text(QStringLiteral("Parts")) : QString());
    };
    const QString own = folder + QLatin1Char('/') + filename;
    if (notedPath.isEmpty()) {
        // No note: the file was placed by a run that wrote none, or it is
        // not this row's at all (the user's own file of that name, which
        // the decoder refuses to replace). The decoder places the file
        // under its queue name before it removes the part files: a file
        // there whose bytes are the decode of the row's own part files
        // beside it is a completion cut in between. Anything else stays
        // as it is, the part files too.
        if (!present(own))
            return false;
        const std::vector<OwnPart> parts = ownParts();
        if (parts.empty())
            return false;
        if (!isDecodeOf(own, parts, totalParts)) {
            Code::WriteDebug(QStringLiteral("Queue.Load"),
                             QStringLiteral("Not the decode of its part files, part files kept: ") + filename);
            return false;
        }
        missed.finishedFile = own;
        const QString bodyName = nameInParts(parts);
        if (!bodyName.isEmpty() && bodyName.compare(filename, Qt::CaseInsensitive) != 0
            && decode::IsPlainName(bodyName) && !present(folder + QLatin1Char('/') + bodyName)
            && !nameTakenIn(db, bodyName))
            missed.renameTo = folder + QLatin1Char('/') + bodyName;
        // The note goes before the part files: a cut from here on, or a
        // quit before the completion is finished, leaves it for the next
        // start to find as the decoder's own.
        const QString finalPath =
            QFileInfo(missed.renameTo.isEmpty() ? own : missed.renameTo).absoluteFilePath();
        if (!decode::RecordPlacement(filename, finalPath))
            return false;
    } else {
        const QFileInfo noted(notedPath);
        // Only a note of this Downloads folder, for a name it can hold.
        if (!noted.isAbsolute()
            || QDir::cleanPath(noted.absolutePath()) != QDir::cleanPath(QDir(folder).absolutePath()))
            return false;
        const QString finalName = noted.fileName();
        if (!decode::IsPlainName(finalName))
            return false;
        if (present(own)) {
            // Placed under the queue name; the part files, the rename and
            // the record were cut. With part files left, the file there
            // must hold their bytes: the note alone does not say that the
            // move it was written for took place.
            const std::vector<OwnPart> parts = ownParts();
            if (QFileInfo(own).isSymLink() || (!parts.empty() && !isDecodeOf(own, parts, totalParts, true))) {
                Code::WriteDebug(QStringLiteral("Queue.Load"),
                                 QStringLiteral("Not the decode of its part files, part files kept: ") + filename);
                return false;
            }
            missed.finishedFile = own;
            if (finalName != filename)
                missed.renameTo = folder + QLatin1Char('/') + finalName;
        } else if (finalName != filename && present(noted.absoluteFilePath()) && !noted.isSymLink()
                   && !anyPartLeft(filename, totalParts)) {
            // Renamed to the body's name; the record was cut. The decoder
            // removes the part files before it renames: with parts still
            // there, the file under that name is not this row's.
            missed.finishedFile = noted.absoluteFilePath();
            missed.realFilename = finalName;
        } else {
            // Cut before the file was placed: it is joined and decoded again.
            return false;
        }
    }
    Code::WriteDebug(QStringLiteral("Queue.Load"), QStringLiteral("Completion cut short, to be finished: ") + filename);
    for (qint64 n = 1; n <= totalParts; ++n)
        QFile::remove(partPath(filename, n));
    missedCompletions_.push_back(std::move(missed));
    return true;
}

void Queue::FinishMissedCompletions()
{
    if (missedCompletions_.empty())
        return;
    const QString place = QStringLiteral("Queue.FinishMissedCompletions");
    platform::guard(place, [&] {
        // The quit starts nothing: the notes stay, and the next start
        // finishes these completions whole.
        if (App::instance()->quitting())
            return;
        std::vector<MissedCompletion> missed;
        missed.swap(missedCompletions_);
        for (const MissedCompletion& m : missed) {
            QString finished = m.finishedFile;
            QString real = m.realFilename;
            if (!present(finished))
                continue;  // gone meanwhile: the next load looks again
            // A completion finished meanwhile (by the decoder's hand-over,
            // or by this list's earlier load) is not finished again.
            const db::Row row = db.first(QStringLiteral("Select MD5hash16 from NZBFiles where Filename=?"), {m.filename});
            if (row.columnCount() == 0 || !decode::NotDoneValue(row.value(0))) {
                Code::WriteDebug(place, QStringLiteral("Already finished: ") + m.filename);
                continue;
            }
            if (!m.renameTo.isEmpty()) {
                const QString name = QFileInfo(m.renameTo).fileName();
                if (decode::MoveNoReplace(finished, m.renameTo) == decode::MoveResult::Moved) {
                    finished = m.renameTo;
                    real = name;
                    Code::WriteDebug(place, QStringLiteral("Renamed: ") + m.filename
                                                + QStringLiteral(" to filename found in body: ") + name);
                } else {
                    Code::WriteDebug(place, QStringLiteral("Can't rename ") + m.filename + QStringLiteral(" to ") + name
                                                + QStringLiteral(", it keeps its name."));
                }
            }
            Code::WriteDebug(place, QStringLiteral("Finishing the completion of: ") + m.filename);
            FileDone(m.filename, real, finished);
        }
    });
}
