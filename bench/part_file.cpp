// Saving one article as a part file: undoing dot-stuffing over the whole
// reply, and the write through the temporary name with the rename.

#include "BenchMain.h"
#include "download/protocol/PartFile.h"

#include <QByteArray>
#include <QTemporaryDir>

namespace {

// A reply to ARTICLE of about 750 KB in lines of 128 characters; every
// `stuffedEvery`-th line starts with a doubled dot.
QByteArray article(int stuffedEvery)
{
    QByteArray text = "220 0 <part@example> article\r\nSubject: bench\r\n\r\n=ybegin line=128 size=750000 name=b\r\n";
    const QByteArray line(128, 'y');
    for (int i = 0; i < 5900; ++i)
        text += (stuffedEvery > 0 && i % stuffedEvery == 0 ? ".." : "") + line + "\r\n";
    text += "=yend size=750000\r\n.\r\n";
    return text;
}

void Unstuff(benchmark::State& state)
{
    const QByteArray source = article(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QByteArray text = source;
        text.detach();
        PartFile::Unstuff(text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * source.size());
}
// 0: no stuffed line; 64: one in 64 lines (typical); 1: every line.
BENCHMARK(Unstuff)->Arg(0)->Arg(64)->Arg(1);

void Save(benchmark::State& state)
{
    QTemporaryDir dir;
    const QByteArray text = article(64);
    for (auto _ : state) {
        const PartFile::Result r = PartFile::Save(dir.path(), "NZB-temp-part-0.txt", "b-p00001.txt", text);
        if (r.outcome != PartFile::Saved)
            bench::fail(state, "not saved");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(Save);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
