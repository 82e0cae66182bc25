// Time a decoder worker takes for one complete file: joining its yEnc part
// files, decoding, moving the result into the Downloads folder and deleting
// the parts, as the Concat thread runs it.
//
//   bench_decode_file [megabytes of data, default 100] [rounds, default 5]

#include "BenchSupport.h"
#include "core/Code.h"
#include "decode/Decoder.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr qint64 kPartSize = 768000;  // a common size of one posted part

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
        if (column >= 128) {
            out += "\r\n";
            column = 0;
        }
    }
    if (column > 0)
        out += "\r\n";
    return out;
}

// The part files of one file of `total` bytes; returns how many.
qint64 writeParts(const QString& folder, const QByteArray& data)
{
    const qint64 parts = (data.size() + kPartSize - 1) / kPartSize;
    for (qint64 p = 0; p < parts; ++p) {
        const QByteArray chunk = data.mid(p * kPartSize, kPartSize);
        QByteArray a = "220 0 <id@bench> article\r\nSubject: bench\r\nMessage-ID: <id@bench>\r\n\r\n";
        a += "=ybegin part=" + QByteArray::number(p + 1) + " total=" + QByteArray::number(parts)
            + " line=128 size=" + QByteArray::number(data.size()) + "\r\n=ypart begin="
            + QByteArray::number(p * kPartSize + 1) + " end=" + QByteArray::number(p * kPartSize + chunk.size()) + "\r\n";
        a += yencLines(chunk);
        a += "=yend size=" + QByteArray::number(chunk.size()) + "\r\n.\r\n";
        QFile f(folder + QStringLiteral("/bench.bin-p%1.txt").arg(p + 1, 5, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly) || f.write(a) != a.size()) {
            std::fprintf(stderr, "cannot write the part files\n");
            std::exit(1);
        }
    }
    return parts;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::QuietDialogs dialogs;
    platform::Dialogs::setHandler(&dialogs);
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 100;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    QTemporaryDir dir;
    Code::fParts.set(dir.filePath(QStringLiteral("Parts")));
    Code::fDownloads.set(dir.filePath(QStringLiteral("Downloads")));
    QDir().mkpath(Code::fParts.get());

    std::mt19937_64 gen(7);
    QByteArray data(megabytes * 1024 * 1024, Qt::Uninitialized);
    for (char& c : data)
        c = char(gen());

    Decoder decoder;
    decoder.ID = 1;
    std::vector<double> ms;
    qint64 parts = 0;
    for (int r = 0; r < rounds; ++r) {
        QFile::remove(Code::fDownloads.get() + QStringLiteral("/bench.bin"));
        parts = writeParts(Code::fParts.get(), data);
        decoder.TheFilename = QStringLiteral("bench.bin");
        decoder.TotalParts = parts;
        const auto t0 = std::chrono::steady_clock::now();
        decoder.Assemble();
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        if (!decoder.CallQueueFileDone || QFileInfo(Code::fDownloads.get() + QStringLiteral("/bench.bin")).size() != data.size()) {
            std::fprintf(stderr, "the decode did not finish the file\n");
            return 1;
        }
        decoder.CallQueueFileDone = false;
    }
    std::sort(ms.begin(), ms.end());
    const double mb = double(data.size()) / (1024.0 * 1024.0);
    std::printf("one file of %.0f MB in %lld yEnc parts, %d rounds\n", mb, parts, rounds);
    std::printf("join + decode + place + delete parts: best %.0f ms (%.0f MB/s), median %.0f ms (%.0f MB/s)\n", ms.front(),
                mb / ms.front() * 1000.0, ms[ms.size() / 2], mb / ms[ms.size() / 2] * 1000.0);
    return 0;
}
