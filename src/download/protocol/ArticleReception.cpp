// Receiving an article: the once-a-second poll of each connection, the end
// of the article, taking it out of the socket and saving it as a part file.

#include "download/window/Downloader.h"

#include "core/Code.h"
#include "core/DebugLog.h"
#include "core/Usenet.h"
#include "download/protocol/PartFile.h"
#include "download/window/Figures.h"
#include "platform/Clock.h"
#include "platform/Guard.h"
#include "platform/NewsSocket.h"

#include <QLabel>
#include <QProgressBar>

#include <stdexcept>

namespace {

// The poll leaves a connection alone in these states: each waits for a
// data event or for scheduling.
const char* const kWaitingStates[] = {"Connecting",   "Sending Username", "Sending Password", "sent group",
                                      "sent article", "Connected",        "Suspended",        "article done"};

}  // namespace

// Checks run in a fixed order: a connection silent too long goes to the stall handling before
// anything else, then a next-part request deferred through aCallGetNext is served, and only a
// connection in a state outside kWaitingStates and not stalled is tested for a finished article.
void Downloader::tScan_Action(int i)
{
    platform::guard(QStringLiteral("Downloader.tScan.Action"), [&] {
        if (!hasConnection(i))
            return;
        // aLastResponse is what SetDeadline refreshes; from 10:00:00 a poll at 10:01:00 (60 s)
        // still passes, while one at 10:01:01 (61 s) goes to HandleStall.
        if (aLastResponse[i].secsTo(platform::Clock::now()) > 60) {
            HandleStall(i);
            return;
        }
        // The flag is cleared before the call because GetNext sets it again when no part is
        // queued, so the request is tried again on a later poll instead of being lost.
        if (aCallGetNext[i]) {
            aCallGetNext[i] = false;
            GetNext(i);
            return;
        }
        for (const char* state : kWaitingStates)
            if (stateIs(i, state))
                return;
        if (aServers[i]->Stalled)
            return;
        UpdateStats(i);
        if (ArticleEnded(i))
            TakeArticle(i, true);
    });
}

bool Downloader::ArticleEnded(int i)
{
    // Peeks at no more than the last five buffered bytes without consuming them; with three bytes
    // buffered, qMin makes it the last three.
    const QByteArray& look = News[i]->lookahead();
    return Usenet::EndOfResponse(QByteArrayView(look).last(qMin<qsizetype>(5, look.size())));
}

// Drains everything buffered into ArticleBody; SessionBytes counts these raw bytes, before any
// unstuffing. Only the poll's call shows "Post received".
void Downloader::TakeArticle(int i, bool fromPoll)
{
    if (fromPoll)
        showState(i, QStringLiteral("Post received"));
    ArticleBody[i] = News[i]->readAll();
    SessionBytes += static_cast<double>(ArticleBody[i].size());
    GotArticle(i);
}

void Downloader::GotArticle(int i)
{
    platform::guard(QStringLiteral("Downloader.GotArticle"), [&] {
        if (!holdsPart(i))
            throw std::runtime_error("no part");
        Code::WriteDebug(QStringLiteral("GotArticle"),
                         QStringLiteral("Got(") + QString::number(i) + QStringLiteral(")") + aParts[i]->MessageID);
        // Setting "article done", one of the poll's waiting states, keeps the poll from taking
        // this connection again while the part is being saved.
        aServers[i]->State = QStringLiteral("article done");
        SaveAndDecodePart(i);
    });
}

void Downloader::SaveAndDecodePart(int i)
{
    platform::guard(QStringLiteral("Downloader.SaveAndDecodePart"), [&] {
        if (!holdsPart(i))
            throw std::runtime_error("no part");
        const PartPtr part = aParts[i];
        QByteArray& text = ArticleBody[i];
        // Unstuffing works in place, so the saved file and the megabyte figures below both go by
        // the unstuffed bytes.
        PartFile::Unstuff(text);
        const QString tempName = QStringLiteral("NZB-temp-part-") + QString::number(i) + QStringLiteral(".txt");
        const QString finalName = PartFileName(*part);
        const PartFile::Result saved = PartFile::Save(Code::fParts.get(), tempName, finalName, text);
        if (saved.leftOverDeleted)
            Code::WriteDebug(QStringLiteral("SaveAndDecodePart"),
                             QStringLiteral("Deleting left-over temp file to prevent appending new data: ") + tempName);
        if (saved.outcome == PartFile::RenameFailed) {
            // Nothing stands under the part's name: the part is not saved,
            // and the stall handling hands it on as for a failed write.
            Code::WriteDebug(QStringLiteral("SaveAndDecodePart"),
                             QStringLiteral("Failed to rename temp file to: ") + finalName);
            return;
        }
        if (saved.outcome != PartFile::Saved)
            throw std::runtime_error("part file not written");

        Bar[i]->setValue(Bar[i]->maximum());
        const double size = static_cast<double>(saved.size);
        CompletedBytes += size;
        BytesLeft -= size;
        PartsLeft -= 1;
        // For 786432 bytes this is 0.75. An aMB below 1 is shown through Figures::TwoDecimals;
        // from 1 on, it goes through Figures::Whole.
        const float megabytes = static_cast<float>(static_cast<double>(text.size()) / 1024 / 1024);
        aMB[i] += megabytes;
        stMB[i]->setText(aMB[i] < 1 ? Figures::TwoDecimals(aMB[i]) : Figures::Whole(aMB[i]));
        stMB[i]->repaint();
        OverAllMB += megabytes;
        ShowSavedFigures();
        text.clear();
        QueueRemoveFromActiveParts(part->MessageID);
        QueuePartDone(part->Filename);
        // The part is let go only after the queue has been told. A connection that is reconnecting
        // does not ask for its next part from here.
        aParts[i] = nullptr;
        if (!aReconecting[i])
            GetNext(i);
    });
}
