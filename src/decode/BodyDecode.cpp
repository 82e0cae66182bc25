#include "decode/BodyDecode.h"

#include "core/BodyEncodings.h"
#include "core/Code.h"
#include "core/Yenc.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace decode {
namespace {

constexpr qint64 kBlock = 256 * 1024;     // read at a time
constexpr qint64 kOutBlock = 256 * 1024;   // written at a time
// A line of more bytes than this, its line break counted, is never UU data:
// it is passed over whole.
constexpr qsizetype kLongestLine = 64 * 1024 - 1;

// Output collected in a buffer and written kOutBlock bytes at a time.
class Sink {
public:
    Sink(QFile& file, std::atomic<double>* progress)
        : file_(file), progress_(progress), buffer_(std::size_t(kOutBlock + kSlack))
    {
    }
    // Where the next bytes go: room for spare() of them, at least kSlack.
    char* next() { return buffer_.data() + used_; }
    qsizetype spare() const { return qsizetype(buffer_.size()) - used_; }
    // Takes the `n` bytes put at next(); false when a write failed.
    bool took(qsizetype n)
    {
        used_ += n;
        if (used_ < kOutBlock)
            return true;
        if (file_.write(buffer_.data(), kOutBlock) != kOutBlock)
            return false;
        std::copy(buffer_.data() + kOutBlock, buffer_.data() + used_, buffer_.data());
        used_ -= kOutBlock;
        return wrote(kOutBlock);
    }
    // Writes what is left.
    bool flush()
    {
        if (used_ > 0 && file_.write(buffer_.data(), used_) != used_)
            return false;
        return wrote(std::exchange(used_, 0));
    }
    qint64 written() const { return written_; }

    // The most bytes one UU line makes, and more.
    static constexpr qsizetype kSlack = 64;

private:
    bool wrote(qsizetype n)
    {
        written_ += n;
        if (progress_)
            progress_->store(static_cast<double>(written_));
        return true;
    }

    QFile& file_;
    std::atomic<double>* progress_;
    std::vector<char> buffer_;
    qsizetype used_ = 0;  // below kOutBlock between calls
    qint64 written_ = 0;
};

bool opened(QFile& in, QFile& out)
{
    return in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

// The next `most` bytes of `in` into `to`: how many, 0 at the end, -1 when
// the file cannot be read.
qint64 readSome(QFile& in, char* to, qint64 most)
{
    const qint64 got = in.read(to, most);
    return got == 0 && !in.atEnd() ? -1 : got;
}

double finish(Sink& sink, QFile& out)
{
    if (!sink.flush() || !out.flush())
        return -1;
    out.close();
    return static_cast<double>(sink.written());
}

inline bool uuChar(unsigned char c) { return unsigned(c - 32) <= 64; }
inline unsigned uuValue(unsigned char c) { return unsigned(c - 32) & 63; }
inline char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// A "begin 644 name" line: "begin " in any letter case and a mode that
// reads above zero.
bool isBeginLine(const char* line, qsizetype n)
{
    constexpr char kWord[] = "begin ";
    if (n < 6)
        return false;
    for (int i = 0; i < 6; ++i)
        if (lower(line[i]) != kWord[i])
            return false;
    for (qsizetype i = 6; i < n && i < 9; ++i) {
        const char c = line[i];
        if (c < '0' || c > '9')
            return false;
        if (c != '0')
            return true;
    }
    return false;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// "end" in any letter case, blanks around it allowed.
bool isEndLine(const char* line, qsizetype n)
{
    qsizetype from = 0;
    while (from < n && blank(line[from]))
        ++from;
    while (n > from && blank(line[n - 1]))
        --n;
    return n - from == 3 && lower(line[from]) == 'e' && lower(line[from + 1]) == 'n' && lower(line[from + 2]) == 'd';
}

// Four UU characters into three bytes.
inline void uuGroup(const unsigned char* chars, char* out)
{
    const unsigned v0 = uuValue(chars[0]), v1 = uuValue(chars[1]), v2 = uuValue(chars[2]), v3 = uuValue(chars[3]);
    out[0] = char((v0 << 2) | (v1 >> 4));
    out[1] = char(((v1 & 15) << 4) | (v2 >> 2));
    out[2] = char(((v2 & 3) << 6) | v3);
}

// Decodes one UU line; false when it is not a data line under the rules.
// A line shorter than its count says decodes as if padded with zero
// characters. Sets writeFailed when the output cannot be written.
bool uuLine(const char* text, qsizetype n, bool strict, Sink& sink, bool& writeFailed)
{
    const auto* line = reinterpret_cast<const unsigned char*>(text);
    if (n == 0 || !uuChar(line[0]))
        return false;
    const unsigned count = uuValue(line[0]);
    if (count == 0)
        return false;
    // Tested without a branch per character, so the compiler can take
    // many at once.
    unsigned outside = 0;
    for (qsizetype i = 1; i < n; ++i)
        outside |= unsigned(!uuChar(line[i]));
    if (outside)
        return false;
    const qsizetype chars = n - 1;
    if (strict) {
        const qsizetype least = (count * 4 + 2) / 3;
        const qsizetype most = (count + 2) / 3 * 4 + 1;
        if (chars < least || chars > most)
            return false;
    }
    // Whole groups of four characters make three bytes each; up to two
    // past the count are made and not taken.
    const unsigned groups = (count + 2) / 3;
    char* out = sink.next();  // groups * 3 <= 63 < Sink::kSlack
    const unsigned char* at = line + 1;
    const qsizetype whole = std::min<qsizetype>(groups, chars / 4);
    for (qsizetype g = 0; g < whole; ++g, at += 4, out += 3)
        uuGroup(at, out);
    for (qsizetype g = whole; g < groups; ++g, out += 3) {
        unsigned char padded[4] = {' ', ' ', ' ', ' '};  // each stands for 0
        for (int k = 0; k < 4; ++k) {
            const qsizetype i = 1 + g * 4 + k;
            if (i < n)
                padded[k] = line[i];
        }
        uuGroup(padded, out);
    }
    writeFailed = !sink.took(count);
    return true;
}

}  // namespace

namespace detail {

double DecodeUUFileInBlocks(const QString& input, const QString& output, std::atomic<double>* progress,
                            qint64 blockSize)
{
    blockSize = std::max<qint64>(blockSize, 1);
    QFile in(input);
    QFile out(output);
    if (!opened(in, out))
        return -1;
    Sink sink(out, progress);
    // The text not yet taken is [from, to): at most one line cut short by
    // the end of a block, never longer than kLongestLine. It moves to the
    // front only when a block no longer fits behind it, so that each byte
    // is moved at most once for every kLongestLine bytes read; [from,
    // looked) is known to hold no line break.
    std::vector<char> text(std::size_t(2 * kLongestLine + blockSize));
    qsizetype from = 0;
    qsizetype to = 0;
    qsizetype looked = 0;
    bool begun = false;
    bool inLongLine = false;  // the rest of an over-long line is passed over
    bool writeFailed = false;
    // False once "end" is reached.
    auto take = [&](const char* line, qsizetype n) {
        while (n > 0 && line[n - 1] == '\r')
            --n;
        if (isBeginLine(line, n)) {
            begun = true;
            return true;
        }
        if (begun && isEndLine(line, n))
            return false;
        uuLine(line, n, !begun, sink, writeFailed);
        return true;
    };
    for (;;) {
        // The quit: the caller keeps the part files. Text read to its end
        // is decoded whole.
        if (!in.atEnd() && Code::DecodersStopping.load(std::memory_order_relaxed))
            return -1;
        if (to + blockSize > qsizetype(text.size())) {
            std::copy(text.data() + from, text.data() + to, text.data());
            to -= from;
            looked -= from;
            from = 0;
        }
        const qint64 got = readSome(in, text.data() + to, blockSize);
        if (got < 0)
            return -1;
        to += got;
        for (;;) {
            looked = std::max(looked, from);
            const auto* end = static_cast<const char*>(std::memchr(text.data() + looked, '\n', std::size_t(to - looked)));
            if (!end) {
                looked = to;
                break;
            }
            const qsizetype length = end - text.data() - from;  // without its line break
            const bool taken = !inLongLine && length + 1 <= kLongestLine;
            inLongLine = false;
            if (taken && !take(text.data() + from, length))
                return finish(sink, out);
            if (writeFailed)
                return -1;
            from += length + 1;
        }
        if (got == 0) {
            // The last line, without a line break.
            if (to > from && !inLongLine && to - from <= kLongestLine)
                take(text.data() + from, to - from);
            if (writeFailed)
                return -1;
            return finish(sink, out);
        }
        if (inLongLine || to - from > kLongestLine) {
            inLongLine = true;
            from = to;
        }
    }
}

double DecodeBase64FileInBlocks(const QString& input, const QString& output, std::atomic<double>* progress,
                                qint64 blockSize)
{
    blockSize = std::max<qint64>(blockSize, 1);
    QFile in(input);
    QFile out(output);
    if (!opened(in, out))
        return -1;
    std::array<signed char, 256> table;
    table.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    Sink sink(out, progress);
    quint32 bits = 0;
    int held = 0;  // 0, 6, 4 or 2 bits of the next byte held in `bits`
    std::vector<unsigned char> block(static_cast<std::size_t>(blockSize));
    for (;;) {
        if (Code::DecodersStopping.load(std::memory_order_relaxed))
            return -1;  // the quit: the caller keeps the part files
        const qint64 got = readSome(in, reinterpret_cast<char*>(block.data()), blockSize);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        const unsigned char* at = block.data();
        const unsigned char* const end = at + got;
        while (at < end) {
            // Between groups, four characters of the alphabet make three
            // bytes at once.
            if (held == 0 && end - at >= 4) {
                char* to = sink.next();
                const qsizetype most = std::min<qsizetype>((end - at) / 4, sink.spare() / 3);
                qsizetype groups = 0;
                for (; groups < most; ++groups, at += 4, to += 3) {
                    const int a = table[at[0]], b = table[at[1]], c = table[at[2]], d = table[at[3]];
                    if ((a | b | c | d) < 0)
                        break;  // a character outside the alphabet: taken one at a time below
                    const quint32 group = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
                    to[0] = char(group >> 16);
                    to[1] = char(group >> 8);
                    to[2] = char(group);
                }
                if (!sink.took(groups * 3))
                    return -1;
                if (groups == most)
                    continue;
            }
            const unsigned char c = *at++;
            if (c == '=') {
                bits = 0;  // padding ends the group; its spare bits are no data
                held = 0;
                while (at < end && table[*at] < 0)
                    ++at;  // more padding, or bytes outside the alphabet, change nothing now
                continue;
            }
            const int v = table[c];
            if (v < 0) {
                while (at < end && *at != '=' && table[*at] < 0)
                    ++at;  // the rest of a run outside the alphabet (line breaks, say)
                continue;
            }
            bits = (bits << 6) | quint32(v);
            held += 6;
            if (held >= 8) {
                held -= 8;
                *sink.next() = char((bits >> held) & 0xff);
                if (!sink.took(1))
                    return -1;
            }
        }
    }
    return finish(sink, out);
}

}  // namespace detail

double DecodeUUFile(const QString& input, const QString& output, std::atomic<double>* progress)
{
    return detail::DecodeUUFileInBlocks(input, output, progress, kBlock);
}

double DecodeBase64File(const QString& input, const QString& output, std::atomic<double>* progress)
{
    return detail::DecodeBase64FileInBlocks(input, output, progress, kBlock);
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
