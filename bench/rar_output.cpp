// Times the RAR window's reading of unrar's report: an output file of many
// extracted files, grown a piece per poll as unrar writes it, parsed tick by
// tick. Each byte is read once and each name is checked against the names
// shown through a hash, so the time per line stays flat as the list grows.
// Prints the figures; run from any folder.
//
//   bench_rar_output [lines=10000,50000,200000] [piece=65536]

#include "BenchSupport.h"
#include "core/Code.h"
#include "db/Database.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/ToolRunner.h"
#include "postprocess/rar/Rar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>

#include <cstdio>
#include <stdexcept>

namespace {

// unrar's report on an archive of `lines` files, one in ten of them a name
// seen before in another folder.
QByteArray report(int lines)
{
    QByteArray out = "\nUNRAR 6.21 freeware      Copyright (c) 1993-2023 Alexander Roshal\n\n\n"
                     "Extracting from /data/in/big.part01.rar\n\n";
    for (int i = 0; i < lines; ++i) {
        if (i % 5000 == 4999)
            out += "\nExtracting from /data/in/big.part" + QByteArray::number(i / 5000 + 2) + ".rar\n\n";
        const int n = i % 10 == 9 ? i - 9 : i;
        out += "Extracting  /data/in/Extracted_Files/folder" + QByteArray::number(i % 10) + "/file"
            + QByteArray::number(n) + ".bin                    \b\b\b\b 50%\b\b\b\b\b  OK \n";
    }
    return out + "All OK\n";
}

void run(int lines, int piece)
{
    Code::RarJobRunning = false;
    auto* w = new Rar();
    w->fInput = Code::fDownloads.get() + QStringLiteral("/big.part01.rar");
    w->FixPath = 2;
    w->StartProcess();
    w->tDeleteOutput_Action();
    // The tool's end reaches the runner through the event loop.
    for (int i = 0; i < 1000 && !w->sh->hasEnded(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }

    const QByteArray all = report(lines);
    QFile out(w->fOutput);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        throw std::runtime_error("can't write the output file");
    QElapsedTimer timer;
    qint64 parsing = 0;
    int ticks = 0;
    for (qsizetype at = 0; at < all.size(); at += piece) {
        out.write(all.mid(at, piece));
        out.flush();
        timer.start();
        w->tRar_Action();
        parsing += timer.nsecsElapsed();
        ++ticks;
    }
    out.close();
    const bool ended = !Code::RarJobRunning;
    const int rows = w->List2->topLevelItemCount();
    std::printf("%8d lines  %6d ticks  %8.1f ms  %6.2f us/line  %6d rows  %s\n", lines, ticks, parsing / 1e6,
                parsing / 1e3 / lines, rows, ended ? "All OK" : "NOT ENDED");
    delete w;
    // One row per name: one line in ten repeats a name.
    if (!ended || rows != lines - lines / 10)
        throw std::runtime_error("the report was not read as unrar wrote it");
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::QuietDialogs dialogs;
    bench::QuietDesktop desktop;
    platform::Dialogs::setHandler(&dialogs);
    platform::Desktop::setHandler(&desktop);

    QList<int> sizes{10000, 50000, 200000};
    int piece = 65536;
    if (argc > 1) {
        sizes.clear();
        for (const QString& s : QString::fromLocal8Bit(argv[1]).split(QLatin1Char(',')))
            sizes << s.toInt();
    }
    if (argc > 2)
        piece = QString::fromLocal8Bit(argv[2]).toInt();

    QTemporaryDir folder;
    Code::AppDataFolder = folder.path();
    Code::fDownloads.set(folder.path());
    Code::fGlobalDB = folder.path() + QStringLiteral("/Quorvane-64.sqlite");
    Code::fRarApp = QStringLiteral("/bin/true");
    Code::DeleteWhenDone = QStringLiteral("off");
    try {
        bench::makeDatabase(Code::fGlobalDB);
        for (int lines : sizes)
            run(lines, piece);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
