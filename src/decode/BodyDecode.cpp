#include "decode/BodyDecode.h"

#include "core/BodyEncodings.h"
#include "core/Code.h"
#include "core/Yenc.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <limits>

namespace decode {
namespace {

constexpr qint64 kLineCap = 64 * 1024;  // longer lines are never UU data
constexpr qint64 kBlock = 256 * 1024;

// Output collected in a buffer and written in blocks.
class Sink {
public:
    Sink(QFile& file, std::atomic<double>* progress) : file_(file), progress_(progress) { buffer_.reserve(kBlock); }
    bool put(char c)
    {
        buffer_.append(c);
        return buffer_.size() < kBlock || flush();
    }
    bool flush()
    {
        if (!buffer_.isEmpty() && file_.write(buffer_) != buffer_.size())
            return false;
        written_ += buffer_.size();
        buffer_.clear();
        if (progress_)
            progress_->store(static_cast<double>(written_));
        return true;
    }
    qint64 written() const { return written_; }

private:
    QFile& file_;
    std::atomic<double>* progress_;
    QByteArray buffer_;
    qint64 written_ = 0;
};

bool uuChar(char c) { return c >= 32 && c <= 96; }
int uuValue(char c) { return (c - 32) & 63; }

bool startsWithNoCase(const QByteArray& line, const char* word)
{
    return line.toLower().startsWith(word);
}

// A "begin 644 name" line: "begin " and a mode that reads above zero.
bool isBeginLine(const QByteArray& line)
{
    if (!startsWithNoCase(line, "begin "))
        return false;
    for (qsizetype i = 6; i < line.size() && i < 9; ++i) {
        const char c = line[i];
        if (c < '0' || c > '9')
            return false;
        if (c != '0')
            return true;
    }
    return false;
}

// Decodes one UU line; false when it is not a data line under the rules.
bool uuLine(const QByteArray& line, bool strict, Sink& sink, bool& writeFailed)
{
    if (line.isEmpty() || !uuChar(line[0]))
        return false;
    const int count = uuValue(line[0]);
    if (count == 0)
        return false;
    const qsizetype chars = line.size() - 1;
    for (qsizetype i = 1; i < line.size(); ++i)
        if (!uuChar(line[i]))
            return false;
    if (strict) {
        const qsizetype least = (count * 4 + 2) / 3;
        const qsizetype most = (count + 2) / 3 * 4 + 1;
        if (chars < least || chars > most)
            return false;
    }
    int produced = 0;
    for (qsizetype i = 1; produced < count; i += 4) {
        std::array<int, 4> v{};
        for (int k = 0; k < 4; ++k)
            v[k] = i + k < line.size() ? uuValue(line[i + k]) : 0;
        const char bytes[3] = {char((v[0] << 2) | (v[1] >> 4)), char(((v[1] & 15) << 4) | (v[2] >> 2)),
                               char(((v[2] & 3) << 6) | v[3])};
        for (int k = 0; k < 3 && produced < count; ++k, ++produced)
            if (!sink.put(bytes[k])) {
                writeFailed = true;
                return true;
            }
    }
    return true;
}

}  // namespace

double DecodeUUFile(const QString& input, const QString& output, std::atomic<double>* progress)
{
    QFile in(input);
    QFile out(output);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    Sink sink(out, progress);
    bool begun = false;
    bool inLongLine = false;
    bool writeFailed = false;
    while (!in.atEnd()) {
        if (Code::DecodersStopping.load(std::memory_order_relaxed))
            return -1;  // the quit: the caller keeps the part files
        QByteArray line = in.readLine(kLineCap);
        if (line.isEmpty() && !in.atEnd())
            return -1;
        const bool complete = line.endsWith('\n') || in.atEnd();
        if (inLongLine || !complete) {
            inLongLine = !complete;  // the rest of an over-long line
            continue;
        }
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (isBeginLine(line)) {
            begun = true;
            continue;
        }
        if (begun && line.trimmed().toLower() == "end")
            break;
        uuLine(line, !begun, sink, writeFailed);
        if (writeFailed)
            return -1;
    }
    if (!sink.flush() || !out.flush())
        return -1;
    out.close();
    return static_cast<double>(sink.written());
}

double DecodeBase64File(const QString& input, const QString& output, std::atomic<double>* progress)
{
    QFile in(input);
    QFile out(output);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    std::array<signed char, 256> table;
    table.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    Sink sink(out, progress);
    quint32 bits = 0;
    int held = 0;
    QByteArray block;
    for (;;) {
        if (Code::DecodersStopping.load(std::memory_order_relaxed))
            return -1;  // the quit: the caller keeps the part files
        block = in.read(kBlock);
        if (block.isEmpty()) {
            if (!in.atEnd())
                return -1;
            break;
        }
        for (const char c : block) {
            if (c == '=') {
                bits = 0;  // padding ends the group; its spare bits are no data
                held = 0;
                continue;
            }
            const int v = table[static_cast<unsigned char>(c)];
            if (v < 0)
                continue;
            bits = (bits << 6) | quint32(v);
            held += 6;
            if (held >= 8) {
                held -= 8;
                if (!sink.put(char((bits >> held) & 0xff)))
                    return -1;
            }
        }
    }
    if (!sink.flush() || !out.flush())
        return -1;
    out.close();
    return static_cast<double>(sink.written());
}

bool TakeEncoding(QString& encoding, const QByteArray& article)
{
    if (!encoding.isEmpty())
        return false;
    encoding = Code::DetermineEncoding(article);
    return true;
}

QByteArray JoinedText(const QString& encoding, const QByteArray& article, qsizetype most)
{
    Code::TextSpan text{0, article.size()};
    if (encoding == QLatin1String("UU"))
        text = Code::UUText(article);
    else if (encoding == QLatin1String("Base64"))
        text = Code::Base64Text(article);
    return article.mid(text.from, std::min(text.size, most));
}

double DecodeJoinedFile(const QString& encoding, const QString& joined, const QString& output, double decoderId,
                        std::atomic<double>* progress)
{
    if (encoding == QLatin1String("yEnc"))
        return Code::DecodeYencFile(joined, output, decoderId);
    if (encoding == QLatin1String("UU"))
        return DecodeUUFile(joined, output, progress);
    if (encoding == QLatin1String("Base64"))
        return DecodeBase64File(joined, output, progress);
    return -1;
}

qint64 LargestDecode(const QString& encoding, qint64 size)
{
    if (encoding == QLatin1String("yEnc") || encoding == QLatin1String("Base64"))
        return size;
    constexpr qint64 kLargestUULine = 63;
    return size > std::numeric_limits<qint64>::max() / kLargestUULine ? std::numeric_limits<qint64>::max()
                                                                       : size * kLargestUULine;
}

}  // namespace decode
