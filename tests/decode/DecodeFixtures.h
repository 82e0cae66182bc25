#pragma once
// Articles as a news server sends them (yEnc, UU and Base64 bodies), part
// files built from them, PAR2 index packets, and a queue fixture with a
// decoder window that tests drive by calling its timer actions.

#include "app/App.h"
#include "core/Code.h"
#include "decode/Decoder.h"
#include "queue/QueueFixture.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <random>

namespace fx {

inline QByteArray randomBytes(int size, unsigned seed)
{
    std::mt19937 gen(seed);
    QByteArray b(size, Qt::Uninitialized);
    for (char& c : b)
        c = char(gen() & 0xff);
    return b;
}

// yEnc data lines: bytes + 42, with NUL, LF, CR and "=" escaped, and a
// leading dot escaped as a careful encoder does.
inline QByteArray yencLines(const QByteArray& data, int lineLength = 128)
{
    QByteArray out;
    int column = 0;
    for (const char b : data) {
        const auto c = quint8(quint8(b) + 42);
        if (c == 0 || c == '\n' || c == '\r' || c == '=' || (column == 0 && c == '.')) {
            out += '=';
            out += char(quint8(c + 64));
            column += 2;
        } else {
            out += char(c);
            ++column;
        }
        if (column >= lineLength) {
            out += "\r\n";
            column = 0;
        }
    }
    if (column > 0)
        out += "\r\n";
    return out;
}

inline QByteArray headers(const QByteArray& subject)
{
    return "220 0 <id@test> article\r\nPath: test\r\nFrom: poster@test\r\nSubject: " + subject
        + "\r\nNewsgroups: alt.binaries.test\r\nMessage-ID: <id@test>\r\n\r\n";
}

// The yEnc articles of a file cut into `parts` pieces; `name` is the name
// the body carries (none when empty).
inline std::vector<QByteArray> yencArticles(const QByteArray& data, int parts, const QByteArray& name)
{
    std::vector<QByteArray> out;
    const qsizetype piece = (data.size() + parts - 1) / parts;
    for (int p = 0; p < parts; ++p) {
        const QByteArray chunk = data.mid(p * piece, piece);
        const qsizetype begin = p * piece + 1;
        QByteArray a = headers("file (" + QByteArray::number(p + 1) + "/" + QByteArray::number(parts) + ")");
        a += "=ybegin part=" + QByteArray::number(p + 1) + " total=" + QByteArray::number(parts)
            + " line=128 size=" + QByteArray::number(data.size());
        if (!name.isEmpty())
            a += " name=" + name;
        a += "\r\n=ypart begin=" + QByteArray::number(begin) + " end=" + QByteArray::number(begin + chunk.size() - 1)
            + "\r\n";
        a += yencLines(chunk);
        a += "=yend size=" + QByteArray::number(chunk.size()) + " part=" + QByteArray::number(p + 1) + "\r\n.\r\n";
        out.push_back(a);
    }
    return out;
}

inline QByteArray uuLine(const QByteArray& bytes)
{
    auto enc = [](int v) { return char(v ? v + 32 : '`'); };
    QByteArray line(1, enc(int(bytes.size())));
    for (qsizetype i = 0; i < bytes.size(); i += 3) {
        const auto b0 = quint8(bytes[i]);
        const auto b1 = i + 1 < bytes.size() ? quint8(bytes[i + 1]) : 0;
        const auto b2 = i + 2 < bytes.size() ? quint8(bytes[i + 2]) : 0;
        line += enc(b0 >> 2);
        line += enc(((b0 & 3) << 4) | (b1 >> 4));
        line += enc(((b1 & 15) << 2) | (b2 >> 6));
        line += enc(b2 & 63);
    }
    return line + "\r\n";
}

// A UU-encoded file in two articles: the begin line in the first, "end" in
// the second.
inline std::vector<QByteArray> uuArticles(const QByteArray& data, const QByteArray& name)
{
    QByteArray lines;
    for (qsizetype i = 0; i < data.size(); i += 45)
        lines += uuLine(data.mid(i, 45));
    const qsizetype half = (lines.size() / 2 / 63) * 63;  // whole lines of 45 bytes
    return {headers("uu (1/2)") + "begin 644 " + name + "\r\n" + lines.left(half) + ".\r\n",
            headers("uu (2/2)") + lines.mid(half) + "`\r\nend\r\n.\r\n"};
}

inline QByteArray base64Article(const QByteArray& data, const QByteArray& name)
{
    QByteArray body = "This is a multi-part message in MIME format.\r\n\r\n------=_NextPart_000_0001\r\n"
                      "Content-Type: application/octet-stream; name=\""
        + name + "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" + name
        + "\"\r\n\r\n";
    const QByteArray encoded = data.toBase64();
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        body += encoded.mid(i, 76) + "\r\n";
    body += "\r\n------=_NextPart_000_0001--\r\n.\r\n";
    return headers("b64 (1/1)") + body;
}

inline QByteArray le64(quint64 v)
{
    QByteArray b(8, '\0');
    for (int i = 0; i < 8; ++i)
        b[i] = char((v >> (8 * i)) & 0xff);
    return b;
}

inline QByteArray md5(const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Md5); }

// One File Description packet of a PAR2 index, for a file of that content.
inline QByteArray fileDesc(QByteArray name, const QByteArray& content)
{
    while (name.size() % 4)
        name.append('\0');
    const QByteArray type = QByteArray("PAR 2.0\0FileDesc", 16);
    const QByteArray body =
        md5("id" + name) + md5(content) + md5(content.left(16384)) + le64(quint64(content.size())) + name;
    const QByteArray hashed = QByteArray::fromHex("00112233445566778899aabbccddeeff") + type + body;
    return QByteArray("PAR2\0PKT", 8) + le64(quint64(32 + hashed.size())) + md5(hashed) + hashed;
}

// The MD5-16K value of a file of that content.
inline QString valueOf(const QByteArray& content)
{
    return QString::fromLatin1(md5(content.left(16384)).toHex().toUpper()) + "-" + QString::number(content.size());
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The program's top-level windows of one kind.
template <class W>
std::vector<W*> windowsOf()
{
    std::vector<W*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* x = qobject_cast<W*>(w))
            out.push_back(x);
    return out;
}

// A decoder window opened as the program opens one, and listed among the
// open decoders.
template <class D>
D* openDecoder(qint64 id)
{
    auto* d = new D;
    d->ID = id;
    d->Init();
    d->show();
    std::lock_guard<std::mutex> lock(Code::DecodersLock);
    Code::Decoders.push_back(d);
    return d;
}

// A decoder whose worker waits at the start of its run until released;
// with JoinsAfter it then joins the file as any decoder does.
template <bool JoinsAfter>
class HeldDecoder : public Decoder {
public:
    std::atomic<bool> release{false};
    std::atomic<bool> entered{false};
    void Assemble() override
    {
        entered = true;
        for (int i = 0; i < 10000 && !release; ++i)
            QThread::msleep(1);
        if constexpr (JoinsAfter)
            Decoder::Assemble();
    }
};

}  // namespace fx

class DecodeTest : public QueueTest {
protected:
    void SetUp() override
    {
        QueueTest::SetUp();
        startDebugLog();
        // A repair the completion starts waits for this imagined run
        // instead of launching the tool.
        Code::ParJobRunning = true;
        Code::GlobalAncillary.clear();
    }

    static QString downloads(const QString& name) { return Code::fDownloads.get() + "/" + name; }
    static QString partPath(const QString& filename, qint64 n)
    {
        return Code::fParts.get() + "/" + filename + "-p" + QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0')) + ".txt";
    }
    // The part files of a queued file as the server sent its articles: the
    // fixture's message-id in each head becomes the one the file lists for
    // that part (when the file is queued).
    static void writeParts(const QString& filename, const std::vector<QByteArray>& articles)
    {
        db::Database db;
        QStringList listed;
        if (db.open(Code::fGlobalDB)) {
            const db::Row row = db.first("Select Parts from NZBFiles where Filename=?", {filename});
            if (row.columnCount() > 0)
                listed = row.text("Parts").split('\t');
        }
        for (size_t i = 0; i < articles.size(); ++i) {
            QByteArray article = articles[i];
            const QString entry = i < size_t(listed.size()) ? listed[qsizetype(i)] : QString();
            const qsizetype second = entry.indexOf('-', entry.indexOf('-') + 1);
            if (entry.startsWith(QString::number(i + 1) + "-") && second > 0)
                article.replace("<id@test>", "<" + entry.mid(second + 1).toUtf8() + ">");
            touch(partPath(filename, qint64(i + 1)), article);
        }
    }
    static int partsLeft(const QString& filename, int total)
    {
        int n = 0;
        for (int i = 1; i <= total; ++i)
            n += QFile::exists(partPath(filename, i)) ? 1 : 0;
        return n;
    }
    // Decoder 1 of the decoder set, started.
    static Decoder* startedDecoder()
    {
        App::instance()->OpenDecoders();
        Decoder* d = Decoder::findOpen(1);
        if (d)
            d->pbStart_Action();
        return d;
    }
    // One watch tick, a bounded wait for the worker, one interface tick.
    // The interface timer is driven here, not by the clock.
    static bool cycle(Decoder* d, bool deliver = true)
    {
        d->tWatch_Action();
        d->tGUI->stop();
        if (!QTest::qWaitFor([d] { return d->ThreadFlag.load(); }, 20000))
            return false;
        if (deliver)
            d->tGUI_Action();
        return true;
    }
    static bool tempFilesGone(const Decoder* d)
    {
        return !QFile::exists(d->JoinedFile()) && !QFile::exists(d->DecodedFile());
    }
    db::Row fileRow(const QString& filename)
    {
        return conn.first("Select * from NZBFiles where Filename=?", {filename});
    }
};
