// Start and Stop of a download run.

#include "download/window/Downloader.h"

#include "app/App.h"
#include "app/Hints.h"
#include "core/Code.h"
#include "core/DebugLog.h"
#include "decode/Decoder.h"
#include "platform/Attention.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/NewsSocket.h"
#include "queue/Queue.h"
#include "queue/QueueList.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

void Downloader::pbStart_Action()
{
    platform::guard(QStringLiteral("pbStart.Action"), [&] {
        // Only the end of a run makes Start possible again: a second Start
        // would empty the stacks and reconnect live connections.
        if (Code::Downloading)
            return;
        Queue* queue = Queue::instance();
        if (queue->List->rowCount() == 0) {
            platform::Dialogs::message(
                QStringLiteral("Nothing to download. Click the Import button on the Queue window to import an NZB file."));
            return;
        }
        if (FirstRunTimer->isActive()) {
            FirstRunTimer->stop();
            platform::Attention::end(pbStart);
        }
        pbStart->setEnabled(false);
        pbStop->setEnabled(true);
        pbCheck->setEnabled(false);
        OverAllStart = platform::Clock::ticks();
        Code::StopFlag = false;
        queue->List->setListIndex(0);
        queue->DisableScreen();
        DisableJobWindows();
        if (Code::DebugOn)
            Code::StartDebugMode();
        Code::aStack.clear();
        Code::eStack.clear();
        {
            std::lock_guard<std::mutex> lock(Code::PartLock);
            Code::aActiveParts.clear();
        }
        Code::aGivenUpParts.clear();
        aRecentTicks.clear();
        aRecentBytes.clear();
        Code::AllFilesDone = false;
        OverAllPeak = 0;
        OverAllMB = 0;
        queue->SumByteTotals(ExpectedBytes, CompletedBytes, PartsLeft);
        BytesLeft = ExpectedBytes - CompletedBytes;
        SessionBytes = 0;
        RecentThroughput = 0;
        ShowStartFigures();
        queue->StartFeeder();
        queue->UpdateFilesCount();
        tTime->start(1000);
        tFeed->start(500);

        if (Code::FirstRun)
            App::instance()->OpenDecoders();
        std::vector<Decoder*> decoders;
        {
            std::lock_guard<std::mutex> lock(Code::DecodersLock);
            decoders = Code::Decoders;
        }
        for (Decoder* decoder : decoders)
            if (decoder->hasStartButton() && decoder->pbStart && !decoder->pbStart->isHidden())
                decoder->pbStart->click();

        for (int i = 0; i <= iServers; ++i) {
            stMB[i]->setText(QString());
            aMB[i] = 0;
            // A connection left out at Start is not waited for until it joins.
            aLeftRun[i] = !boxOn[i]->isChecked();
            if (!boxOn[i]->isChecked())
                continue;
            Bar[i]->setEnabled(true);
            aNewsgroup[i].clear();
            aServers[i]->aStack.clear();
            tScan[i]->start();
            configureSocket(i);
            Code::WriteDebug(QStringLiteral("News(") + QString::number(i) + QStringLiteral(") Connecting to "),
                             aServers[i]->Name + QStringLiteral(" on port ") + QString::number(News[i]->port())
                                 + QStringLiteral(" ") + Code::SSLCodeToString(aServers[i]->SSL)
                                 + QStringLiteral("..."));
            OpenConnection(i);
        }
        Code::Downloading = true;

        if (Code::FirstRun) {
            Hint3::instance()->show();
            Code::FirstRun = false;
            db::Transaction t(db);
            db.exec(QStringLiteral("Update Settings Set FirstRun=0"));
            t.commit();
        }
    });
}

void Downloader::OpenConnection(int i)
{
    NewsServer& server = *aServers[i];
    aLeftRun[i] = false;
    configureSocket(i);
    server.State = QStringLiteral("Connecting");
    showState(i, server.State);
    stErrors[i]->setToolTip(QString());
    stErrors[i]->setText(QString());
    // A fresh stall clock: the one of an earlier run would hand a
    // connection still waiting for its greeting to the stall handling.
    SetDeadline(i);
    News[i]->connectToServer();
    tScan[i]->start();
}

bool Downloader::midArticle(int i) const
{
    return holdsPart(i)
        && (stateIs(i, "sent group") || stateIs(i, "sent article") || stateIs(i, "receiving article")
            || stateIs(i, "article done"));
}

void Downloader::pbStop_Action()
{
    platform::guard(QStringLiteral("pbStop.Action"), [&] {
        pbStop->setText(QStringLiteral("Wait..."));
        tTime->stop();
        tFeed->stop();
        Code::StopFlag = true;
        pbStop->setEnabled(false);
        // Only an article on its way is worth waiting for. Every other
        // connection (suspended, logging on or turned away at the logon,
        // waiting for parts) would hold the run until its pause or its
        // stall limit is over: it leaves now.
        for (int i = 0; i <= iServers; ++i) {
            if (!connectionActive(i) || midArticle(i))
                continue;
            const QString place = QStringLiteral("Downloader.pbStop.Action");
            const QString index = QString::number(i);
            if (stateIs(i, "Suspended"))
                Code::WriteDebug(place, QStringLiteral("Logging off suspended server - index=") + index);
            else
                Code::WriteDebug(place, QStringLiteral("Logging off idle server - index=") + index);
            aServers[i]->State = QStringLiteral("Stop");
            LogOff(i);
        }
        // With no connection left to log off, nothing else would end the run.
        if (!Code::Downloading)
            return;
        for (int i = 0; i <= iServers; ++i)
            if (connectionActive(i))
                return;
        EndRun();
    });
}
