// A download run: its end, and the socket set-up every opening of a
// connection shares.

#include "download/window/Downloader.h"

#include "core/Code.h"
#include "platform/Guard.h"
#include "platform/NewsSocket.h"
#include "postprocess/jobs/ParJob.h"
#include "postprocess/jobs/RarJob.h"
#include "postprocess/move/MoveJob.h"
#include "queue/Queue.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <atomic>

namespace {

// The job windows lock and unlock their editing buttons around a run; a
// closed window is never created for it.
template <class W>
void enableJobWindow(const std::atomic<bool>& open)
{
    if (open && W::isOpen())
        W::existing()->EnableScreen();
}

template <class W>
void disableJobWindow(const std::atomic<bool>& open)
{
    if (open && W::isOpen())
        W::existing()->DisableScreen();
}

}  // namespace

void Downloader::configureSocket(int i)
{
    const NewsServer& server = *aServers.at(i);
    platform::NewsSocket* socket = News.at(i);
    socket->setAddress(server.URL);
    socket->setPort(server.Port);
    if (server.SSL == platform::NewsSocket::Plain) {
        socket->setSecure(false);
    } else {
        socket->setSecure(true);
        socket->setConnectionType(server.SSL);
    }
}

void Downloader::EndRun()
{
    pbStop->setText(QStringLiteral("Stop"));
    pbStart->setEnabled(true);
    pbCheck->setEnabled(true);
    tTime->stop();
    stTimeLeft->setText(QStringLiteral("00:00:00"));
    Code::Downloading = false;
    if (Queue::isOpen())
        Queue::existing()->EnableScreen();
    enableJobWindow<ParJob>(Code::ParJobOpen);
    enableJobWindow<RarJob>(Code::RarJobOpen);
    enableJobWindow<MoveJob>(Code::MoveJobOpen);
}

void Downloader::DisableJobWindows()
{
    disableJobWindow<ParJob>(Code::ParJobOpen);
    disableJobWindow<RarJob>(Code::RarJobOpen);
    disableJobWindow<MoveJob>(Code::MoveJobOpen);
}
