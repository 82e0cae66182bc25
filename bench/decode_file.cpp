// Time a decoder worker takes for one complete file of each encoding, yEnc,
// UU and Base64, side by side: joining its part files, decoding, moving the
// result into the Downloads folder and deleting the parts, as the Concat
// thread runs it; and the decode of the joined file alone. The part files
// are saved as a run saves them, the server's status line and headers
// naming the articles their queue row holds.
//
//   bench_decode_file [megabytes of data, default 100] [rounds, default 5]

#include "BenchSupport.h"
#include "core/Code.h"
#include "core/PartFile.h"
#include "db/Database.h"
#include "decode/BodyDecode.h"
#include "decode/Decoder.h"
#include "queue/QueuePartFiles.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// This is the decoded bytes per yEnc article; the UU and Base64 posts divide it by their line
// length to get lines per article.
constexpr qint64 kPartSize = 768000;  // a common size of one posted part

// Each byte is shifted by 42, wrapping modulo 256. NUL, LF, CR, '=' and a dot at the start of a
// line become '=' followed by the value plus 64; for example, byte 214 becomes 0 and is written as
// "=@". The reserve allows about 3% for escapes and line ends.
QByteArray yencLines(const QByteArray& data)
{
    QByteArray out;
    out.reserve(data.size() * 103 / 100);
    int column = 0;
    for (const char b : data) {
        const auto c = static_cast<unsigned char>(static_cast<unsigned char>(b) + 42);
        if (c == 0 || c == '\n' || c == '\r' || c == '=' || (column == 0 && c == '.')) {
            out += '=';
            out += char(c + 64);
            column += 2;
        } else {
            out += char(c);
            ++column;
        }
        // The break comes once the column reaches 128, so an escape that starts at column 127
        // makes a line of 129 characters.
        if (column >= 128) {
            out += "\r\n";
            column = 0;
        }
    }
    // A last, shorter line still needs its CRLF, because the "=yend" line follows it.
    if (column > 0)
        out += "\r\n";
    return out;
}

// The first character encodes the byte count, and each 3 bytes become four 6-bit characters. A
// value of 0 is written as a backtick rather than a space. A short last group is padded with zero
// bits. A full 45-byte line starts with 'M' (45 + 32) and is 1 + 60 + 2 = 63 characters long.
QByteArray uuLine(const char* bytes, qsizetype n)
{
    auto enc = [](unsigned v) { return char(v ? v + 32 : '`'); };
    QByteArray line(1, enc(unsigned(n)));
    for (qsizetype i = 0; i < n; i += 3) {
        const unsigned b0 = quint8(bytes[i]);
        const unsigned b1 = i + 1 < n ? quint8(bytes[i + 1]) : 0;
        const unsigned b2 = i + 2 < n ? quint8(bytes[i + 2]) : 0;
        line += enc(b0 >> 2);
        line += enc(((b0 & 3) << 4) | (b1 >> 4));
        line += enc(((b1 & 15) << 2) | (b2 >> 6));
        line += enc(b2 & 63);
    }
    return line + "\r\n";
}

struct Post {
    const char* encoding;
    QString name;
    std::vector<QByteArray> articles;  // as saved, head and all
    QStringList parts;                 // the queue row's "number-bytes-message-id" entries
};

QByteArray messageId(const Post& post, qsizetype number)
{
    return QByteArray::number(number) + '.' + post.name.toLatin1() + "@bench.example";
}

// The article as a run saves it: the server's status line and the headers
// before the body, the terminating line after it.
void addArticle(Post& post, const QByteArray& body)
{
    // The article number is one more than the articles so far, so numbering starts at 1 and
    // matches the part-file names in run.
    const qsizetype number = qsizetype(post.articles.size()) + 1;
    const QByteArray id = messageId(post, number);
    QByteArray a = "220 0 <" + id + "> article\r\nPath: bench\r\nFrom: poster@bench.example\r\nSubject: "
        + post.name.toLatin1() + " (" + QByteArray::number(number) + ")\r\nNewsgroups: alt.binaries.test\r\n"
        + "Message-ID: <" + id + ">\r\n\r\n" + body + ".\r\n";
    // The byte field of the entry is the size of the whole saved article, head and terminator
    // included.
    post.parts << QStringLiteral("%1-%2-%3").arg(number).arg(a.size()).arg(QString::fromLatin1(id));
    post.articles.push_back(std::move(a));
}

Post yencPost(const QByteArray& data)
{
    Post post{"yEnc", QStringLiteral("bench-yenc.bin"), {}, {}};
    // This rounds up: 100 MiB is 104857600 bytes, which is 136 full parts of 768000 plus 409600
    // bytes, so 137 parts.
    const qint64 parts = (data.size() + kPartSize - 1) / kPartSize;
    for (qint64 p = 0; p < parts; ++p) {
        const QByteArray chunk = data.mid(p * kPartSize, kPartSize);
        // ypart begin and end are 1-based and inclusive; part 2 covers 768001 to 1536000.
        addArticle(post, "=ybegin part=" + QByteArray::number(p + 1) + " total=" + QByteArray::number(parts)
                             + " line=128 size=" + QByteArray::number(data.size()) + " name=" + post.name.toLatin1()
                             + "\r\n=ypart begin=" + QByteArray::number(p * kPartSize + 1)
                             + " end=" + QByteArray::number(p * kPartSize + chunk.size()) + "\r\n" + yencLines(chunk)
                             + "=yend size=" + QByteArray::number(chunk.size()) + "\r\n");
    }
    return post;
}

// Lines of 45 bytes, as many to an article as make about kPartSize bytes
// of text; the begin line in the first article, "end" in the last.
Post uuPost(const QByteArray& data)
{
    Post post{"UU", QStringLiteral("bench-uu.bin"), {}, {}};
    // Each full UU line is 63 characters with its CRLF, so 768000 / 63 gives 12190 lines per
    // article.
    const qint64 perArticle = kPartSize / 63;
    QByteArray body = "begin 644 " + post.name.toLatin1() + "\r\n";
    qint64 lines = 0;
    for (qsizetype at = 0; at < data.size(); at += 45) {
        body += uuLine(data.constData() + at, std::min<qsizetype>(45, data.size() - at));
        // No cut is made after the final line, so the last article is never empty; it receives the
        // closing backtick line and "end".
        if (++lines % perArticle == 0 && at + 45 < data.size()) {
            addArticle(post, body);
            body.clear();
        }
    }
    addArticle(post, body + "`\r\nend\r\n");
    return post;
}

// A MIME attachment in lines of 76 characters, cut into articles of about
// kPartSize bytes; the later articles hold data alone.
Post base64Post(const QByteArray& data)
{
    Post post{"Base64", QStringLiteral("bench-base64.bin"), {}, {}};
    const QByteArray name = post.name.toLatin1();
    QByteArray body = "This is a multi-part message in MIME format.\r\n\r\n------=_NextPart_000_0001\r\n"
                      "Content-Type: application/octet-stream; name=\"" + name + "\"\r\nContent-Transfer-Encoding: base64"
                      "\r\nContent-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
    // 57 bytes become 76 Base64 characters plus CRLF, which is 78; 768000 / 78 gives 9846 lines
    // per article.
    const qint64 perArticle = kPartSize / 78;
    qint64 lines = 0;
    for (qsizetype at = 0; at < data.size(); at += 57) {
        body += data.mid(at, 57).toBase64() + "\r\n";
        if (++lines % perArticle == 0 && at + 57 < data.size()) {
            addArticle(post, body);
            body.clear();
        }
    }
    addArticle(post, body + "\r\n------=_NextPart_000_0001--\r\n");
    return post;
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        fail("cannot write the part files");
}

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

struct Figures {
    std::vector<double> whole;   // ms, sorted
    std::vector<double> decode;  // ms, sorted
};

// This queues one row for the post and then times `rounds` full assemblies. The part files are
// written again before each round, because each assembly deletes them. After that it times the
// decode of the joined text alone, `rounds` times. Any mismatch in size or CRC exits through fail.
Figures run(const Post& post, qint64 size, quint32 crc, int rounds)
{
    {
        db::Database conn;
        if (!conn.open(Code::fGlobalDB)
            || !conn.exec(QStringLiteral("Insert into NZBFiles (Filename, TotalParts, Parts, Groups, TheOrder) "
                                         "values (?, ?, ?, 'alt.binaries.test', 0)"),
                          {post.name, qint64(post.articles.size()), post.parts.join(QLatin1Char('\t'))}))
            fail("cannot queue the file");
    }
    const QString parts = Code::fParts.get();
    const QString finished = Code::fDownloads.get() + QLatin1Char('/') + post.name;
    Figures figures;

    Decoder decoder;
    decoder.ID = 1;
    for (int r = 0; r < rounds; ++r) {
        // Removing the previous round's output makes the size check below look at this round's
        // file only.
        QFile::remove(finished);
        for (size_t p = 0; p < post.articles.size(); ++p)
            writeFile(parts + QLatin1Char('/') + PartFile::Name(post.name, qint64(p) + 1), post.articles[p]);
        decoder.TheFilename = post.name;
        decoder.TotalParts = qint64(post.articles.size());
        decoder.PartsFolder = parts;
        decoder.DownloadsFolder = Code::fDownloads.get();
        // The articles by number come from the same tab-joined entries as the queue row, so the
        // decoder and the database agree on the part list.
        decoder.PartArticles = QueuePartFiles::ArticlesByNumber(post.parts.join(QLatin1Char('\t')));
        const auto t0 = std::chrono::steady_clock::now();
        decoder.Assemble();
        figures.whole.push_back(msSince(t0));
        // A finished file means three things: the queue-done flag is set, no part was left out,
        // and the result has the exact size of the data.
        if (!decoder.CallQueueFileDone || !decoder.LeftOutParts.isEmpty() || QFileInfo(finished).size() != size)
            fail("the decoder did not finish the file");
        // The flag is cleared so that the next round's check sees only what that round set.
        decoder.CallQueueFileDone = false;
    }
    if (bench::fileCrc(finished) != crc)
        fail("the decoder's file differs from the data");

    // The joined file as the decoder joins it, decoded alone.
    QString encoding;
    QByteArray joinedText;
    for (const QByteArray& article : post.articles) {
        // TakeEncoding can change `encoding` as it reads each article; JoinedText then strips that
        // article's head in the manner of that encoding.
        decode::TakeEncoding(encoding, article);
        joinedText += decode::JoinedText(encoding, article);
    }
    if (encoding != QLatin1String(post.encoding))
        fail("the articles show another encoding");
    const QString joined = parts + QStringLiteral("/bench-joined.txt");
    const QString decoded = parts + QStringLiteral("/bench-decoded.bin");
    writeFile(joined, joinedText);
    for (int r = 0; r < rounds; ++r) {
        QFile::remove(decoded);
        std::atomic<double> progress{0};
        const auto t0 = std::chrono::steady_clock::now();
        // The returned count of bytes written is compared as a double with the data size; the
        // progress value is passed but never read here.
        const double written = decode::DecodeJoinedFile(encoding, joined, decoded, 0, &progress);
        figures.decode.push_back(msSince(t0));
        if (written != double(size))
            fail("the decode of the joined file is of another size");
    }
    if (bench::fileCrc(decoded) != crc)
        fail("the decode of the joined file differs from the data");
    QFile::remove(joined);
    QFile::remove(decoded);
    // After sorting, front() is the best time and [size / 2] is the median, the upper one for an
    // even count (index 2 of 4).
    std::sort(figures.whole.begin(), figures.whole.end());
    std::sort(figures.decode.begin(), figures.decode.end());
    return figures;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::max<qint64>(1, std::atoll(argv[1])) : 100;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const bench::DataFolder home;

    // The fixed seed gives the same data, and so the same CRC, on every run.
    std::mt19937_64 gen(7);
    QByteArray data(megabytes * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); i += 8) {
        const quint64 r = gen();
        // The bound on k stops a partial last group of 8 from writing past the end.
        for (qsizetype k = 0; k < 8 && i + k < data.size(); ++k)
            data[i + k] = char(r >> (8 * k));
    }
    // Every decoded file, from both the whole path and the decode alone, is compared with this
    // CRC.
    const quint32 crc = quint32(crc32(0L, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
    const double mb = double(data.size()) / (1024.0 * 1024.0);

    std::printf("one file of %.0f MB in each encoding, %d rounds; best / median, MB/s of decoded data\n", mb, rounds);
    std::printf("%-7s %6s  %-40s %-24s %s\n", "", "parts", "join + decode + place + delete parts", "decode alone",
                "decode against yEnc");
    double yencBest = 0;
    // yEnc comes first, so its decode-alone rate becomes the base for the last column.
    for (Post (*make)(const QByteArray&) : {yencPost, uuPost, base64Post}) {
        const Post post = make(data);
        const Figures f = run(post, data.size(), crc, rounds);
        // MB/s is megabytes divided by milliseconds, times 1000; for example, 100 MB in 250 ms
        // gives 400 MB/s.
        const double whole = mb / f.whole.front() * 1000.0;
        const double alone = mb / f.decode.front() * 1000.0;
        // This holds only on the first pass, the yEnc one, so its ratio prints as 1.00x.
        if (yencBest == 0)
            yencBest = alone;
        std::printf("%-7s %6zu  %6.0f / %6.0f ms %6.0f / %6.0f MB/s  %6.0f / %6.0f MB/s  %.2fx\n", post.encoding,
                    post.articles.size(), f.whole.front(), f.whole[f.whole.size() / 2], whole,
                    mb / f.whole[f.whole.size() / 2] * 1000.0, alone, mb / f.decode[f.decode.size() / 2] * 1000.0,
                    alone / yencBest);
    }
    std::printf("every decoded file's CRC-32 matches the data: %08x\n", crc);
    return 0;
}
