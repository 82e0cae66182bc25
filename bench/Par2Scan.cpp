// Throughput of the PAR2 reader over a recovery-volume-sized file (it scans
// every byte) and of the CRC-32 and MD5-16K digests.
#include "BenchMain.h"
#include "BenchSupport.h"
#include "core/Digests.h"
#include "core/Par2Reader.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstring>

namespace {

// 64 MiB, written as 64 blocks of 1 MiB; every benchmark that sets bytes processed counts this
// full size per iteration, so the file must come out exactly this long.
constexpr qint64 kFileSize = 64 * 1024 * 1024;

// Noise with a stray header every few KB, as recovery data may hold.
const QString& volumeFile()
{
    // The folder and path are function-local statics, so the file is built once, on the first
    // call, and shared by all three benchmarks. The folder lives until the process exits. A failed
    // open or write leaves the path empty, and each benchmark then fails.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath("bench.vol00+64.par2");
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        quint64 x = 0x9E3779B97F4A7C15ull;
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 written = 0; written < kFileSize; written += block.size()) {
            // A shift-and-xor generator fills the block 8 bytes at a time. The block size is a
            // multiple of 8, so the last memcpy never runs past the end.
            for (qsizetype i = 0; i < block.size(); i += 8) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                memcpy(block.data() + i, &x, 8);
            }
            // The fake header goes at offset 1000 and then every 8192 bytes while 64 bytes still
            // fit after it. That gives 128 headers per 1 MiB block: the last one is at 1000 + 127
            // * 8192 = 1041384.
            for (qsizetype i = 1000; i + 64 < block.size(); i += 8192)
                block.replace(i, 8, QByteArray("PAR2\0PKT", 8));
            if (f.write(block) != block.size())
                return QString();
        }
        return p;
    }();
    return path;
}

void BM_ExtractFilesFromPAR2(benchmark::State& state)
{
    const QString path = volumeFile();
    if (path.isEmpty())
        return bench::fail(state, "cannot write the volume file");
    for (auto _ : state) {
        QStringList names, values;
        Code::ExtractFilesFromPAR2(path, names, values);
        benchmark::DoNotOptimize(names);
        // The noise holds the magic bytes but no real packets, so the reader must name no files;
        // any name ends the benchmark as failed.
        if (!names.isEmpty())
            return bench::fail(state, "stray headers in the noise read as files");
    }
    // Each iteration scans the whole file, so the reported rate is file bytes per second.
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_ExtractFilesFromPAR2)->Unit(benchmark::kMillisecond);

void BM_CalcCRC(benchmark::State& state)
{
    const QString path = volumeFile();
    // CalcCRC must give 8 uppercase hex digits padded with zeros, matching zlib's CRC; for
    // example, 0x1a2b must read "00001A2B".
    if (path.isEmpty()
        || Code::CalcCRC(path) != QStringLiteral("%1").arg(bench::fileCrc(path), 8, 16, QLatin1Char('0')).toUpper())
        return bench::fail(state, "a wrong CRC of the volume file");
    for (auto _ : state)
        benchmark::DoNotOptimize(Code::CalcCRC(path));
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_CalcCRC)->Unit(benchmark::kMillisecond);

void BM_CalcMD5hash16(benchmark::State& state)
{
    const QString path = volumeFile();
    // Only a non-empty result is checked here. No byte count is set, so only the time per call is
    // reported, in microseconds.
    if (path.isEmpty() || Code::CalcMD5hash16(path).isEmpty())
        return bench::fail(state, "no MD5-16K of the volume file");
    for (auto _ : state)
        benchmark::DoNotOptimize(Code::CalcMD5hash16(path));
}
BENCHMARK(BM_CalcMD5hash16)->Unit(benchmark::kMicrosecond);

}  // namespace

// The exit status is 1 if any benchmark's check called bench::fail.
int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
