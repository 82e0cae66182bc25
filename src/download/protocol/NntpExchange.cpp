// The NNTP conversation of one download connection: the logon, the group
// selection and the article request, judged on each data event according to
// the connection's state.

#include "download/window/Downloader.h"

#include "core/Code.h"
#include "core/DebugLog.h"
#include "platform/Clock.h"
#include "platform/Guard.h"
#include "platform/NewsSocket.h"

#include <QLabel>
#include <QProgressBar>

namespace {

// Ends each command line this file writes.
const QByteArray kCRLF("\r\n");

// What a connection's socket may hold: a status line never comes near a
// megabyte, and an article is allowed four times its listed size, but at
// least 16 MiB (listed sizes can be wrong) and at most 256 MiB (they can be
// absurd too).
constexpr qsizetype kStatusLimit = qsizetype(1) << 20;
constexpr qsizetype kArticleFloor = qsizetype(16) << 20;
constexpr qsizetype kArticleCeiling = qsizetype(256) << 20;

}  // namespace

// Outside the two article states the limit is 1 MiB. Inside them, a listed size of 10 MiB gives 4
// × 10 MiB + 1 MiB = 41 MiB. A listed 750000 bytes gives about 3.9 MiB, which is raised to 16 MiB,
// and a listed 100 MiB gives 401 MiB, which is cut to 256 MiB. With no part in hand, or a listed
// size of 0, the limit falls to the 16 MiB floor.
qsizetype Downloader::ReplyLimit(int i) const
{
    if (!(stateIs(i, "sent article") || stateIs(i, "receiving article")))
        return kStatusLimit;
    const double listed = holdsPart(i) ? aParts[i]->Bytes : 0;
    const double allowed = listed > 0 ? 4 * listed + static_cast<double>(kStatusLimit) : 0;
    if (!(allowed > static_cast<double>(kArticleFloor)))
        return kArticleFloor;
    return allowed < static_cast<double>(kArticleCeiling) ? static_cast<qsizetype>(allowed) : kArticleCeiling;
}

// Dispatches on the connection's state; each of the five command states waits for a whole status
// line before judging it.
void Downloader::News_DataAvailable(int i)
{
    platform::guard(QStringLiteral("Downloader.News.DataAvailable"), [&] {
        if (!hasConnection(i))
            return;
        NewsServer& server = *aServers[i];
        platform::NewsSocket* socket = News[i];
        // Any data at all clears Stalled, which lets the poll look at this connection again.
        server.Stalled = false;
        // This is checked before any state is judged, so an oversized buffer drops the connection
        // whatever it is waiting for.
        if (socket->bytesAvailable() > ReplyLimit(i)) {
            ReplyTooLong(i);
            return;
        }
        const QByteArray& look = socket->lookahead();
        // A status line is judged once it has arrived whole: a server may
        // send it in pieces, and its first bytes alone say nothing.
        const bool lineComplete = look.contains('\n');
        // The three-digit status code is read from the buffer without consuming it; each command
        // clears the buffer first, so the code sits at its start.
        const QByteArray reply = look.left(3);
        const QString index = QString::number(i);

        // A greeting starting with 20 logs on at once when no username is set, and otherwise
        // starts AUTHINFO. Any other greeting leaves the connection unconnected and sends nothing
        // more.
        if (stateIs(i, "Connecting")) {
            if (!lineComplete)
                return;
            // Cleared on the first whole line from the server, whether the logon goes on or fails.
            aReconecting[i] = false;
            const QString place = QStringLiteral("News(") + index + QStringLiteral(").DataAvailable Connecting");
            if (reply.startsWith("20") && !server.Username.isEmpty()) {
                // Emptying the buffer before the next command lets the next reply be read from its
                // start, and SetDeadline restarts the stall clock for the wait.
                ClearNewsBuffer(i);
                SetDeadline(i);
                server.State = QStringLiteral("Sending Username");
                showState(i, server.State);
                Code::WriteDebug(place, QStringLiteral("AUTHINFO USER ") + server.Username);
                socket->write("AUTHINFO USER " + server.Username.toUtf8() + kCRLF);
            } else if (reply.startsWith("20")) {
                server.Connected = true;
                server.State = QStringLiteral("Connected");
                showState(i, server.State);
                Code::WriteDebug(place, QStringLiteral("Logged on."));
                GetNext(i);
            } else {
                server.Connected = false;
                showState(i, QStringLiteral("Logon failed"));
                stErrors[i]->setToolTip(QStringLiteral("Last error: ") + LookaheadText(i));
                Code::WriteDebug(place, QStringLiteral("Error: ") + LookaheadText(i));
            }
            return;
        }

        if (stateIs(i, "Sending Username")) {
            if (!lineComplete)
                return;
            const QString place = QStringLiteral("News(") + index + QStringLiteral(").DataAvailable Sending Username");
            // Only 381 leads on to the password; any other code, 281 included, fails the logon
            // here.
            if (reply == "381") {
                ClearNewsBuffer(i);
                SetDeadline(i);
                server.State = QStringLiteral("Sending Password");
                showState(i, server.State);
                // The password itself never goes to the log.
                Code::WriteDebug(place, QStringLiteral("AUTHINFO PASS <hidden>"));
                socket->write("AUTHINFO PASS " + server.Password.toUtf8() + kCRLF);
            } else {
                server.Connected = false;
                showState(i, QStringLiteral("Logon failed"));
                stErrors[i]->setToolTip(QStringLiteral("Last error: ") + LookaheadText(i));
                Code::WriteDebug(place, QStringLiteral("Error when sending username. Response from news server: ")
                                            + LookaheadText(i));
            }
            return;
        }

        if (stateIs(i, "Sending Password")) {
            if (!lineComplete)
                return;
            const QString place = QStringLiteral("News(") + index + QStringLiteral(").DataAvailable Sending Password");
            // Only 281 completes the logon and hands the connection to GetNext for its first part.
            if (reply == "281") {
                server.State = QStringLiteral("Connected");
                server.Connected = true;
                ClearNewsBuffer(i);
                SetDeadline(i);
                Code::WriteDebug(place, QStringLiteral("Logged on."));
                showState(i, QStringLiteral("Logged on."));
                GetNext(i);
            } else {
                server.Connected = false;
                showState(i, QStringLiteral("Logon failed"));
                stErrors[i]->setToolTip(QStringLiteral("Last error: ") + LookaheadText(i));
                Code::WriteDebug(place, QStringLiteral("Error when sending password. Response from news server: ")
                                            + LookaheadText(i));
            }
            return;
        }

        if (stateIs(i, "sent group")) {
            if (!lineComplete)
                return;
            // A group reply for a connection that holds no part has nothing to request, so GetNext
            // picks the next step.
            if (!holdsPart(i)) {
                GetNext(i);
                return;
            }
            // Only a reply starting with 4 counts as a refusal; any other reply goes on to the
            // article request.
            if (!reply.startsWith('4')) {
                showState(i, QStringLiteral("Group selected"));
                Code::WriteDebug(QStringLiteral("News(") + index + QStringLiteral(").DataAvailable Sent Group"),
                                 QStringLiteral("Group selected: ") + LookaheadText(i));
                GetArticle(i);
                return;
            }
            stErrors[i]->setToolTip(QStringLiteral("Last error: ") + LookaheadText(i));
            Part& part = *aParts[i];
            // The part's groups are tried in order. With two groups, a refusal at index 1 makes
            // iGroups 2, past the last, so the part is released with its error counted; GetNext
            // later restarts an out-of-range index at 0.
            ++part.iGroups;
            if (part.iGroups > part.aGroups.size() - 1) {
                Code::WriteDebug(QStringLiteral("News(") + index + QStringLiteral(").DataAvailable.sent group"),
                                 server.Name + QStringLiteral(": Can't select any newsgroups. Releasing part..."));
                ReleasePart(i, true);
                GetNext(i);
            } else {
                Code::WriteDebug(QStringLiteral("News(") + index + QStringLiteral(").DataAvailable Sent Group"),
                                 QStringLiteral("Trying another group. Calling SelectGroup."));
                SelectGroup(i, part.aGroups.at(part.iGroups));
            }
            return;
        }

        if (stateIs(i, "sent article")) {
            if (!lineComplete)
                return;
            // 4xx is a refusal; so is 5xx, which never carries an article
            // and would otherwise be waited on until the stall limit.
            if (reply.startsWith('4') || reply.startsWith('5')) {
                stErrors[i]->setToolTip(QStringLiteral("Last error: ") + LookaheadText(i));
                Code::WriteDebug(QStringLiteral("News(") + index + QStringLiteral(").DataAvailable.sent article"),
                                 server.Name + QStringLiteral(" reports: ") + LookaheadText(i));
                // "No such article" speaks of the article, not of the
                // connection: posts often lack one, and counting it would
                // suspend every healthy connection in turn.
                const bool notFound = reply == "430";
                if (notFound && holdsPart(i))
                    aParts[i]->NotFound.push_back(i);
                ReleasePart(i, !notFound);
                GetNext(i);
                return;
            }
            // The status line and the whole article can arrive in one event, and then the article
            // is taken here. Otherwise the connection waits in "receiving article", whose end the
            // poll detects.
            if (ArticleEnded(i)) {
                TakeArticle(i, false);
            } else {
                server.State = QStringLiteral("receiving article");
                showState(i, QStringLiteral("Receiving post"));
                SetDeadline(i);
            }
            return;
        }

        // Each further piece of the article only refreshes the stall clock; the poll finds the
        // end.
        if (stateIs(i, "receiving article"))
            SetDeadline(i);
    });
}

// Discards the buffer, releases the part with its error counted and reconnects, so the runaway
// reply is not read any further.
void Downloader::ReplyTooLong(int i)
{
    platform::guard(QStringLiteral("Downloader.ReplyTooLong"), [&] {
        const QString size = QString::number(News[i]->bytesAvailable());
        stErrors[i]->setToolTip(QStringLiteral("Last error: Reply too long (") + size + QStringLiteral(" bytes)"));
        Code::WriteDebug(QStringLiteral("News(") + QString::number(i) + QStringLiteral(").DataAvailable"),
                         QStringLiteral("Reply too long (") + size + QStringLiteral(" bytes). Dropping connection."));
        ClearNewsBuffer(i);
        ReleasePart(i, true);
        Reconnect(i);
    });
}

// The buffer is cleared and the state set before the command goes out, so the reply is judged
// under "sent group" from the start of an empty buffer.
void Downloader::SelectGroup(int i, const QString& group)
{
    platform::guard(QStringLiteral("Downloader.SelectGroup"), [&] {
        ClearNewsBuffer(i);
        showState(i, QStringLiteral("Selecting group"));
        SetDeadline(i);
        aServers[i]->State = QStringLiteral("sent group");
        Code::WriteDebug(QStringLiteral("SelectGroup(") + QString::number(i) + QStringLiteral(")"),
                         QStringLiteral("Sending command: GROUP ") + group);
        News[i]->write("GROUP " + group.toUtf8() + kCRLF);
    });
}

void Downloader::GetArticle(int i)
{
    platform::guard(QStringLiteral("Downloader.GetArticle"), [&] {
        const Part& part = *aParts.at(i);
        ClearNewsBuffer(i);
        ArticleBody[i].clear();
        showState(i, QStringLiteral("Requesting post"));
        // The bar starts again at 0 of 100 for each request; SaveAndDecodePart fills it to its
        // maximum once the part is saved.
        Bar[i]->setMaximum(100);
        Bar[i]->setValue(0);
        SetDeadline(i);
        aServers[i]->State = QStringLiteral("sent article");
        Code::WriteDebug(QStringLiteral("GetArticle(") + QString::number(i) + QStringLiteral(")"),
                         QStringLiteral("Sending Command: ARTICLE <") + part.MessageID + QStringLiteral("> - ")
                             + part.Filename + QStringLiteral("-") + QString::number(part.Number));
        // Records when the request went out.
        aStartTicks[i] = platform::Clock::ticks();
        News[i]->write("ARTICLE <" + part.MessageID.toUtf8() + ">" + kCRLF);
    });
}

// Reads and throws away everything buffered, so the next reply judged starts at the front of the
// buffer.
void Downloader::ClearNewsBuffer(int i)
{
    platform::guard(QStringLiteral("Downloader.ClearNewsBuffer"), [&] { News.at(i)->readAll(); });
}

// Restarts the stall clock that tScan_Action compares against 60 seconds.
void Downloader::SetDeadline(int i)
{
    platform::guard(QStringLiteral("Downloader.SetDeadline"), [&] { aLastResponse.at(i) = platform::Clock::now(); });
}
