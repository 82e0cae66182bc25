// Decoding speed of the yEnc file decoder on a large joined file read from
// the page cache, beside a plain block copy of the same file.
//
//   bench_yenc_decode [megabytes of data, default 200] [rounds, default 5]

#include "BenchSupport.h"
#include "core/Yenc.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The line length written in each =ybegin header and used by encodeLines to break the lines.
constexpr int kLineLength = 128;
constexpr qint64 kPartSize = 768000;  // a common size of one posted part

// Encodes `data` as yEnc lines of 128 characters with the usual escapes.
void encodeLines(const unsigned char* data, qint64 n, QByteArray& out)
{
    // column counts the characters already on the current line; an escape adds two.
    int column = 0;
    for (qint64 i = 0; i < n; ++i) {
        // The byte is shifted by 42 and wraps modulo 256, so a data byte of 214 becomes 0.
        const unsigned char e = static_cast<unsigned char>(data[i] + 42);
        const bool edge = column == 0 || column >= kLineLength - 1;
        // Escapes NUL, LF, CR and '=' anywhere, a tab or space at a line's start or last column,
        // and a dot at a line's start. The escaped character is the shifted byte plus 64, so a 0
        // is written as "=@".
        if (e == 0 || e == '\n' || e == '\r' || e == '=' || (edge && (e == '\t' || e == ' ')) || (column == 0 && e == '.')) {
            out += '=';
            out += char(e + 64);
            column += 2;
        } else {
            out += char(e);
            ++column;
        }
        // An escape that starts at column 127 ends the line at 129 characters, one past the
        // length, which the decoder must accept.
        if (column >= kLineLength) {
            out += "\r\n";
            column = 0;
        }
    }
    // A last, shorter line still ends with CRLF, so "=yend" always starts a line of its own.
    if (column > 0)
        out += "\r\n";
}

// Writes the joined file of one posted file of `total` random bytes: per
// part the article headers, "=ybegin", "=ypart", the data lines and "=yend".
// Returns the CRC-32 of the data.
quint32 buildJoinedFile(const QString& path, qint64 total)
{
    QFile f(path);
    // Any failure to create or write the file ends the process with status 1.
    if (!f.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(path));
        std::exit(1);
    }
    std::mt19937_64 rng(20240601);
    std::vector<unsigned char> part;
    QByteArray text;
    uLong crc = crc32(0L, Z_NULL, 0);
    // Rounds up: 200,000,000 bytes make 261 parts, of which the last holds 320,000 bytes.
    const qint64 parts = (total + kPartSize - 1) / kPartSize;
    for (qint64 i = 0, offset = 0; i < parts; ++i) {
        const qint64 n = std::min(kPartSize, total - offset);
        part.resize(std::size_t(n));
        // Each 64-bit draw fills eight bytes, low byte first. The inner bound stops at n when a
        // part's length is not a multiple of eight.
        for (qint64 j = 0; j < n; j += 8) {
            const std::uint64_t r = rng();
            for (qint64 k = 0; k < 8 && j + k < n; ++k)
                part[std::size_t(j + k)] = static_cast<unsigned char>(r >> (8 * k));
        }
        // pcrc checks this part alone and goes into "=yend". crc runs over the whole file and is
        // returned for the final comparison.
        const uLong pcrc = crc32(0L, part.data(), uInt(n));
        crc = crc32(crc, part.data(), uInt(n));
        text.clear();
        text += "Path: news.example.net!not-for-mail\r\nFrom: poster@example.net\r\nNewsgroups: alt.binaries.test\r\n"
                "Subject: bench.bin (" + QByteArray::number(i + 1) + "/" + QByteArray::number(parts) + ")\r\n"
                "Message-ID: <part" + QByteArray::number(i + 1) + "@example.net>\r\nLines: 6000\r\n\r\n";
        text += "=ybegin part=" + QByteArray::number(i + 1) + " total=" + QByteArray::number(parts) +
                " line=128 size=" + QByteArray::number(total) + " name=bench.bin\r\n";
        // The range is 1-based and inclusive: the first part is written as begin=1 end=768000.
        text += "=ypart begin=" + QByteArray::number(offset + 1) + " end=" + QByteArray::number(offset + n) + "\r\n";
        encodeLines(part.data(), n, text);
        // The part CRC is written as eight zero-padded lowercase hex digits.
        text += "=yend size=" + QByteArray::number(n) + " part=" + QByteArray::number(i + 1) + " pcrc32=" +
                QByteArray::number(qulonglong(pcrc), 16).rightJustified(8, '0') + "\r\n";
        if (f.write(text) != text.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            std::exit(1);
        }
        offset += n;
    }
    return quint32(crc);
}

// The same block reads and writes as the decoder, without decoding.
bool plainCopy(const QString& from, const QString& to)
{
    // Copies in blocks of 256 KiB. A read of 0 ends with success, while a failed read, a short
    // write or a failed open returns false. Only the descriptors that opened are closed.
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> buf(256 * 1024);
    bool ok = in >= 0 && out >= 0;
    while (ok) {
        const ssize_t r = ::read(in, buf.data(), buf.size());
        if (r <= 0) {
            ok = r == 0;
            break;
        }
        ok = ::write(out, buf.data(), std::size_t(r)) == r;
    }
    if (in >= 0)
        ::close(in);
    if (out >= 0)
        ::close(out);
    return ok;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv)
{
    // A megabyte here is 1,000,000 bytes, so the default asks for 200,000,000 bytes of data.
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 200;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString joined = dir.path() + "/joined.txt";
    const QString decoded = dir.path() + "/decoded.bin";
    const QString copied = dir.path() + "/copy.txt";

    const qint64 total = megabytes * 1000 * 1000;
    const quint32 crc = buildJoinedFile(joined, total);
    const double inputMB = double(QFile(joined).size()) / 1e6;
    std::printf("joined file: %.1f MB of yEnc articles (%lld parts of %lld bytes, %d-character lines) for %.1f MB of data\n",
                inputMB, (total + kPartSize - 1) / kPartSize, kPartSize, kLineLength, double(total) / 1e6);

    // Brings the input into the page cache.
    plainCopy(joined, copied);

    std::vector<double> copyTimes, decodeTimes, nullTimes;
    // Each round times three passes over the same input: a plain copy, a decode to a file and a
    // decode to /dev/null. The output of the first two is removed before each pass so that every
    // pass writes a new file.
    for (int r = 0; r < rounds; ++r) {
        QFile::remove(copied);
        auto t = std::chrono::steady_clock::now();
        if (!plainCopy(joined, copied))
            return 1;
        copyTimes.push_back(seconds(t));

        QFile::remove(decoded);
        t = std::chrono::steady_clock::now();
        const double written = Code::DecodeYencFile(joined, decoded, 0);
        decodeTimes.push_back(seconds(t));
        // Any round whose byte count differs from the data size ends the program with status 1.
        if (written != double(total)) {
            std::fprintf(stderr, "decoder wrote %.0f bytes, expected %lld\n", written, total);
            return 1;
        }

        // The same decode with the output thrown away: the decoding alone.
        t = std::chrono::steady_clock::now();
        Code::DecodeYencFile(joined, QStringLiteral("/dev/null"), 0);
        nullTimes.push_back(seconds(t));
    }
    // The CRC is checked once, on the file the last round decoded.
    if (bench::fileCrc(decoded) != crc) {
        std::fprintf(stderr, "decoded file differs from the data\n");
        return 1;
    }

    // After sorting, front() is the best time and size()/2 the median, the upper one of the two
    // middle values when the count is even.
    std::sort(copyTimes.begin(), copyTimes.end());
    std::sort(decodeTimes.begin(), decodeTimes.end());
    std::sort(nullTimes.begin(), nullTimes.end());
    const double bestDecode = decodeTimes.front();
    const double medianDecode = decodeTimes[decodeTimes.size() / 2];
    std::printf("rounds: %d (best / median)\n", rounds);
    // The input rate divides the joined file's size, headers and escapes included; the output rate
    // divides only the decoded data.
    std::printf("decode to a file:    %7.1f / %7.1f ms   %7.0f / %7.0f MB/s of input   (%.0f MB/s of output, best)\n",
                bestDecode * 1e3, medianDecode * 1e3, inputMB / bestDecode, inputMB / medianDecode,
                double(total) / 1e6 / bestDecode);
    std::printf("decode to /dev/null: %7.1f / %7.1f ms   %7.0f / %7.0f MB/s of input\n", nullTimes.front() * 1e3,
                nullTimes[nullTimes.size() / 2] * 1e3, inputMB / nullTimes.front(),
                inputMB / nullTimes[nullTimes.size() / 2]);
    std::printf("plain copy:          %7.1f / %7.1f ms   %7.0f / %7.0f MB/s\n", copyTimes.front() * 1e3,
                copyTimes[copyTimes.size() / 2] * 1e3, inputMB / copyTimes.front(),
                inputMB / copyTimes[copyTimes.size() / 2]);
    std::printf("decoded file CRC-32 matches the data: %08x\n", crc);
    return 0;
}
