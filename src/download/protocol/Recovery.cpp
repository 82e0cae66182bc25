// When a connection fails: socket errors, reconnection, stalls, and the
// log-off that ends a connection (and, with the last one, the run).

#include "download/window/Downloader.h"

#include "core/Code.h"
#include "core/DebugLog.h"
#include "core/Usenet.h"
#include "platform/Guard.h"
#include "platform/NewsSocket.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

void Downloader::News_Error(int i)
{
    platform::guard(QStringLiteral("Downloader.News.Error"), [&] {
        // A connection that has logged off, or never started, is not ours
        // to recover.
        if (!hasConnection(i) || !tScan[i]->isActive())
            return;
        NewsServer& server = *aServers[i];
        platform::NewsSocket* socket = News[i];
        const int code = socket->lastErrorCode();
        const QString index = QString::number(i);
        stErrors[i]->setToolTip(QStringLiteral("Last error: Socket error: ") + QString::number(code));
        Code::WriteDebug(server.Name + QStringLiteral("(") + index + QStringLiteral(") News.Error"),
                         QStringLiteral("LastErrorCode=") + QString::number(code));
        if (stateIs(i, "Connecting") && !socket->isConnected()) {
            showMessage(i, QStringLiteral("Can't connect. Check port and SSL settings."));
            Code::WriteDebug(server.Name + QStringLiteral(" News.Error"),
                             QStringLiteral("Connect error:") + QString::number(code) + QStringLiteral(" - Port: ")
                                 + QString::number(server.Port) + QStringLiteral(" - SSL: ")
                                 + QString::number(server.SSL));
        }
        // A server that closes before the logon is through (a connection
        // limit, a refused greeting) would be called again at once, and again
        // at every refusal: such a connection waits for the stall handling,
        // as for any other error.
        const bool loggingOn =
            stateIs(i, "Connecting") || stateIs(i, "Sending Username") || stateIs(i, "Sending Password");
        if (code != platform::NewsSocket::LostConnection || loggingOn) {
            ReleasePart(i, true);
            return;
        }

        // The server closed the connection. An article that arrived whole
        // before the close is saved rather than fetched again.
        aReconecting[i] = true;
        SalvageArticle(i);
        const QByteArray& look = socket->lookahead();
        const QString place = QStringLiteral("News.Error(") + index + QStringLiteral(")");
        if (holdsPart(i))
            Code::WriteDebug(place, QStringLiteral("Server timeout. Calling Reconnect, and releasing part. Got ")
                                        + QString::number(look.size()) + QStringLiteral(" bytes of part ")
                                        + aParts[i]->MessageID);
        Code::WriteDebug(place, QStringLiteral("Server timeout. Last 100 chars of body: ") + Code::CRLF
                                    + QString::fromLatin1(look.right(100)));
        for (int k = 1; k <= 5; ++k) {
            const qsizetype at = look.size() - 6 + k;
            Code::WriteDebug(QStringLiteral("char ") + QString::number(k) + QStringLiteral(" = "),
                             at >= 0 ? QString::number(static_cast<unsigned char>(look.at(at))) : QString());
        }
        ReleasePart(i, true);
        Reconnect(i);
    });
}

bool Downloader::SalvageArticle(int i)
{
    bool saved = false;
    platform::guard(QStringLiteral("Downloader.SalvageArticle"), [&] {
        if (!holdsPart(i) || !stateIs(i, "receiving article"))
            return;
        const QByteArray& look = News[i]->lookahead();
        const QByteArrayView all(look);
        const bool complete = Usenet::EndOfResponse(all.last(qMin<qsizetype>(5, all.size())));
        if (!complete && !Usenet::EndOfResponseError(all.last(qMin<qsizetype>(200, all.size()))))
            return;
        if (!complete)
            Code::WriteDebug(QStringLiteral("Reconnect(") + QString::number(i) + QStringLiteral(")"),
                             QStringLiteral("Found post in buffer with garbled end-of-response."));
        TakeArticle(i, true);
        saved = !holdsPart(i);
    });
    return saved;
}

void Downloader::Reconnect(int i)
{
    platform::guard(QStringLiteral("Downloader.Reconnect"), [&] {
        NewsServer& server = *aServers.at(i);
        const QString place = QStringLiteral("Reconnect(") + QString::number(i) + QStringLiteral(")");
        aReconecting[i] = true;
        // A request for a next part from before the break would run during
        // the new logon.
        aCallGetNext[i] = false;
        if (Code::StopFlag) {
            Code::WriteDebug(place, QStringLiteral("Logging off. StopFlag set."));
            LogOff(i);
            return;
        }
        if (Code::AllFilesDone) {
            Code::WriteDebug(place, QStringLiteral("No more parts. All done."));
            LogOff(i);
            return;
        }
        server.Stalled = false;
        aNewsgroup[i].clear();
        News[i]->close();
        ClearNewsBuffer(i);
        SetDeadline(i);
        Code::WriteDebug(place, QStringLiteral("Trying to reconnect..."));
        configureSocket(i);
        server.State = QStringLiteral("Connecting");
        showState(i, QStringLiteral("Reconnecting"));
        stErrors[i]->setToolTip(QString());
        News[i]->connectToServer();
    });
}

void Downloader::HandleStall(int i)
{
    platform::guard(QStringLiteral("Downloader.HandleStall"), [&] {
        NewsServer& server = *aServers.at(i);
        server.Stalled = true;
        // A whole article behind a damaged terminator is saved, not lost;
        // saving asks for no next part while the flag is up.
        const bool reconnecting = aReconecting[i];
        aReconecting[i] = true;
        SalvageArticle(i);
        aReconecting[i] = reconnecting;
        if (holdsPart(i))
            ReleasePart(i, true);
        if (!server.aStack.empty() && !aReleasingStack[i])
            ReleaseStack(i);
        const QString place = QStringLiteral("HandleStall(") + QString::number(i) + QStringLiteral(")");
        if (boxOn[i]->isChecked()) {
            if (!Code::StopFlag) {
                Reconnect(i);
            } else {
                Code::WriteDebug(place, QStringLiteral("Logging off while stalled. StopFlag set."));
                LogOff(i);
            }
        } else {
            Code::WriteDebug(place, QStringLiteral("Logging off. User un-checked box."));
            LogOff(i);
        }
    });
}

void Downloader::LogOff(int i)
{
    platform::guard(QStringLiteral("Downloader.LogOff"), [&] {
        NewsServer& server = *aServers.at(i);
        tScan[i]->stop();
        aCallGetNext[i] = false;
        News[i]->readAll();
        News[i]->close();
        Bar[i]->setEnabled(false);
        showFile(i, QString());
        showState(i, QStringLiteral("Logged off"));
        if (!stErrors[i]->toolTip().isEmpty())
            showMessage(i, stErrors[i]->toolTip());
        server.Connected = false;
        server.Stalled = false;
        // Unless suspended, the connection has left the run for good.
        const bool leaving = !stateIs(i, "Suspended");
        if (leaving)
            aLeftRun[i] = true;
        ReleaseStack(i);
        // A part still in hand when a stop ends the connection did not fail
        // here; any other log-off with a part in hand counts against it.
        if (Code::StopFlag)
            HandBackPart(i);
        else if (holdsPart(i))
            ReleasePart(i, true);
        // Parts kept waiting for it must not wait for ever.
        if (leaving)
            JudgeErrorStack();
        for (int j = 0; j <= iServers; ++j)
            if (connectionActive(j))
                return;
        EndRun();
    });
}
