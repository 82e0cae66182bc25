// The check itself: every connection logs on, asks for one article at a
// time with HEAD, and books what its server says. An article one server
// lacks is offered to the other servers; it is missing only when every
// server has failed it.
//
// Failures inside an operation end that operation quietly; the caller goes on.

#include "check/CheckFiles.h"

#include "check/CheckList.h"
#include "download/window/Downloader.h"
#include "platform/Clock.h"
#include "platform/NewsSocket.h"
#include "queue/QueueText.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {

// A connection waits this long for any reply before it is given up.
constexpr qint64 kReplyTimeoutSeconds = 60;

// Each of these is stored in a NewsServer's State before the matching command goes out, and
// handleReply compares State against them to decide how to read the next status line.
// tDeadline_Action also skips the literal "Created" state.
const QString kConnecting = QStringLiteral("Connecting");
const QString kSendingUsername = QStringLiteral("Sending Username");
const QString kSendingPassword = QStringLiteral("Sending Password");
const QString kConnected = QStringLiteral("Connected");
const QString kSentGroup = QStringLiteral("sent group");
const QString kSentHead = QStringLiteral("sent head");
// UpdateTotals compares the label against this text, so the status is rewritten and repainted only
// when it changes.
const QString kAllSoFar = QStringLiteral("All parts available so far.");

}  // namespace

// Searches news linearly by pointer and returns -1 for a socket that is not in the list; every
// caller rejects -1 through valid before indexing.
qint64 CheckFiles::indexOf(const platform::NewsSocket* socket) const
{
    for (size_t i = 0; i < news.size(); ++i)
        if (news[i] == socket)
            return static_cast<qint64>(i);
    return -1;
}

// A connection counts as live until it ends or its logon is refused; refuse sets both flags.
bool CheckFiles::live(qint64 i) const
{
    const Link& l = links_.at(static_cast<size_t>(i));
    return !l.ended && !l.refused;
}

void CheckFiles::news_DataAvailable(platform::NewsSocket* socket)
{
    try {
        const qint64 i = indexOf(socket);
        // Bytes from an unknown or already ended connection are still read off the socket, so they
        // do not pile up, and are then ignored.
        if (!valid(i) || links_.at(static_cast<size_t>(i)).ended) {
            socket->readAll();
            return;
        }
        // Stop takes effect here for a busy connection: the first data it receives after
        // pbStop_Action sets StopFlag closes the connection instead of being read.
        if (StopFlag) {
            pbStop->setEnabled(false);
            LogOff(i);
            return;
        }
        Link& link = links_.at(static_cast<size_t>(i));
        // A connection waiting for work has asked nothing: whatever comes
        // in answers no article and is dropped.
        if (link.idle) {
            socket->readAll();
            link.reader.dropUnread();
            return;
        }
        link.reader.feed(socket->readAll());
        // Replies are judged whole, one status line at a time.
        while (!link.ended && !link.idle) {
            // next yields one complete line or nothing, and a partial line stays buffered for the
            // next feed. The loop ends as soon as a reply ends the link or parks it idle, and
            // whatever remains is dropped below, since no command is pending to match it.
            const std::optional<QByteArray> line = link.reader.next();
            if (!line)
                break;
            handleReply(i, *line);
        }
        if (link.idle && !link.ended)
            link.reader.dropUnread();
    } catch (...) {
    }
}

void CheckFiles::handleReply(qint64 i, const QByteArray& line)
{
    NewsServer& server = *aServers.at(static_cast<size_t>(i));
    Link& link = links_.at(static_cast<size_t>(i));
    // The status code is the line's first three characters, and its first digit gives the reply's
    // class. An empty line yields '\0', which matches none of the codes tested below.
    const QByteArray code = line.left(3);
    const char first = code.isEmpty() ? '\0' : code.at(0);

    // Any greeting beginning with 20 is accepted. With a username, the logon goes through AUTHINFO
    // USER and PASS, each step arming a fresh deadline; without one, the connection is ready at
    // once and asks for its first article.
    if (server.State == kConnecting) {
        aReconecting.at(static_cast<size_t>(i)) = false;
        if (!code.startsWith("20")) {
            refuse(i);
        } else if (!server.Username.isEmpty()) {
            ClearNewsBuffer(i);
            SetDeadline(i);
            server.State = kSendingUsername;
            send(i, QStringLiteral("AUTHINFO USER ") + server.Username);
        } else {
            server.State = kConnected;
            link.loggedOn = true;
            GetNext(i);
        }
    } else if (server.State == kSendingUsername) {
        // Only 381 lets the password follow, and only 281 completes the logon; any other code
        // refuses the connection.
        if (code != "381") {
            refuse(i);
            return;
        }
        ClearNewsBuffer(i);
        SetDeadline(i);
        server.State = kSendingPassword;
        send(i, QStringLiteral("AUTHINFO PASS ") + server.Password);
    } else if (server.State == kSendingPassword) {
        if (code != "281") {
            refuse(i);
            return;
        }
        ClearNewsBuffer(i);
        SetDeadline(i);
        link.loggedOn = true;
        GetNext(i);
    } else if (server.State == kSentGroup) {
        // A GROUP reply outside 4xx moves straight on to HEAD, while a 4xx tries the article's
        // next group. With two groups: if index 0 is refused, the second is tried at index 1; if
        // that is refused too, index 2 is out of range and serverFailedPart follows.
        if (first != '4') {
            GetHeader(i);
            return;
        }
        Part2& part = *aParts.at(static_cast<size_t>(i));
        ++part.iGroups;
        if (part.iGroups >= 0 && part.iGroups < part.aGroups.size())
            SelectGroup(i, part.aGroups.at(part.iGroups));
        else
            serverFailedPart(i);
    } else if (server.State == kSentHead) {
        // A 4xx or 5xx reply means this server cannot supply the article; anything else counts as
        // found.
        if (first == '4' || first == '5') {
            serverFailedPart(i);
            return;
        }
        // The head's lines follow its status line up to a dot line.
        if (code == "220" || code == "221" || code == "222")
            link.reader.skipBlock();
        partFound(i);
    }
}

// The logon was turned down: the connection can do nothing more, so it
// lets go of the server at once rather than hold one of its connections.
void CheckFiles::refuse(qint64 i)
{
    // Setting ended as well as refused makes every scan skip the connection. afterQuietEnd then
    // reports the end only when no live connection is left.
    Link& link = links_.at(static_cast<size_t>(i));
    link.refused = true;
    link.ended = true;
    news.at(static_cast<size_t>(i))->close();
    afterQuietEnd();
}

void CheckFiles::news_Error(platform::NewsSocket* socket)
{
    try {
        const qint64 i = indexOf(socket);
        if (valid(i))
            giveUp(i);
    } catch (...) {
    }
}

// Runs on tDeadline's timer. Any connection with a command outstanding past its deadline is given
// up, and the timer stops itself once every connection has ended.
void CheckFiles::tDeadline_Action()
{
    try {
        const QDateTime now = platform::Clock::now();
        for (qint64 i = 0; valid(i); ++i) {
            const Link& link = links_.at(static_cast<size_t>(i));
            // An idle connection awaits no reply.
            if (link.ended || link.idle || aServers.at(static_cast<size_t>(i))->State == "Created")
                continue;
            if (now >= aDeadline.at(static_cast<size_t>(i)))
                giveUp(i);
        }
        bool open = false;
        for (const Link& link : links_)
            open = open || !link.ended;
        if (!open)
            tDeadline->stop();
    } catch (...) {
    }
}

void CheckFiles::giveUp(qint64 i)
{
    Link& link = links_.at(static_cast<size_t>(i));
    if (link.ended)
        return;
    // The article was not answered for: another connection may ask for it.
    const Part2Ptr part = aParts.at(static_cast<size_t>(i));
    // The stamp check limits this to an article this connection still held. released then lowers
    // every server's scan start to the article's first HeadStack index, so findFree can hand the
    // article out again.
    if (part && !part->Found && !part->Missing && part->Stamp == QString::number(i)) {
        part->Stamp.clear();
        released(firstWithId(part->MessageID));
    }
    // A logged-on connection goes through LogOff and its closing status. A connection still
    // logging on is closed quietly, and the status is shown only if it was the last live one.
    if (link.loggedOn) {
        LogOff(i);
    } else {
        link.ended = true;
        news.at(static_cast<size_t>(i))->close();
        afterQuietEnd();
    }
    // Idle connections are woken because the released article, or the end of this connection, may
    // change what they can do.
    wakeIdle();
}

void CheckFiles::afterQuietEnd()
{
    for (qint64 j = 0; valid(j); ++j)
        if (live(j))
            return;
    showClosing();
}

void CheckFiles::pbStop_Action()
{
    StopFlag = true;
    // The others end at their next reply; an idle connection awaits none.
    for (qint64 j = 0; valid(j); ++j)
        if (links_.at(static_cast<size_t>(j)).idle && !links_.at(static_cast<size_t>(j)).ended)
            LogOff(j);
}

// Returns true when another live connection, on a server with a different URL (compared
// case-insensitively), holds an unresolved article this server has not failed. If that server
// fails the article, UpdatePart releases it and this server could take it. Connections on the same
// URL are skipped.
bool CheckFiles::mayGetMore(qint64 i) const
{
    const QString& url = aServers.at(static_cast<size_t>(i))->URL;
    for (qint64 j = 0; valid(j); ++j) {
        if (j == i || !live(j) || aServers.at(static_cast<size_t>(j))->URL.compare(url, Qt::CaseInsensitive) == 0)
            continue;
        const Part2Ptr& held = aParts.at(static_cast<size_t>(j));
        if (!held || held->Found || held->Missing || held->Stamp != QString::number(j))
            continue;
        if (!held->ServerErrors.contains(url, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Each idle, unended connection is set busy again. It then either logs off under Stop or runs
// GetNext, which may park it idle once more.
void CheckFiles::wakeIdle()
{
    for (qint64 j = 0; valid(j); ++j) {
        Link& link = links_.at(static_cast<size_t>(j));
        if (!link.idle || link.ended)
            continue;
        link.idle = false;
        if (StopFlag)
            LogOff(j);
        else
            GetNext(j);
    }
}

void CheckFiles::GetNext(qint64 i)
{
    try {
        // findFree returns the HeadStack index of the first article this server may take, or -1
        // when there is none.
        const qsizetype k = findFree(i);
        if (k < 0) {
            // An article another server lacks may still come this way:
            // logging off now would leave it unasked here.
            if (mayGetMore(i)) {
                links_.at(static_cast<size_t>(i)).idle = true;
                return;
            }
            LogOff(i);
            return;
        }
        const Part2Ptr part = HeadStack.at(static_cast<size_t>(k));
        // The stamp holds the connection's index as text and marks the article as taken. giveUp,
        // mayGetMore and UncheckableParts compare it with an index to see who holds the article.
        part->Stamp = QString::number(i);
        aParts.at(static_cast<size_t>(i)) = part;
        // When the server has SetGroup off, or the article has no groups, HEAD goes out directly.
        if (!aServers.at(static_cast<size_t>(i))->SetGroup || part->aGroups.isEmpty()) {
            GetHeader(i);
            return;
        }
        // Every group was refused on another server: this one tries them
        // all again.
        if (part->iGroups < 0 || part->iGroups >= part->aGroups.size())
            part->iGroups = 0;
        const QString group = part->aGroups.at(part->iGroups);
        QString& current = aNewsgroup.at(static_cast<size_t>(i));
        // GROUP is sent only when the group differs from the one last chosen on this connection,
        // so consecutive articles in the same group skip it.
        if (group != current) {
            current = group;
            SelectGroup(i, group);
        } else {
            GetHeader(i);
        }
    } catch (...) {
    }
}

void CheckFiles::SelectGroup(qint64 i, const QString& group)
{
    try {
        ClearNewsBuffer(i);
        SetDeadline(i);
        aServers.at(static_cast<size_t>(i))->State = kSentGroup;
        send(i, QStringLiteral("GROUP ") + group);
    } catch (...) {
    }
}

void CheckFiles::GetHeader(qint64 i)
{
    try {
        ClearNewsBuffer(i);
        SetDeadline(i);
        aServers.at(static_cast<size_t>(i))->State = kSentHead;
        send(i, QStringLiteral("HEAD <") + aParts.at(static_cast<size_t>(i))->MessageID + QLatin1Char('>'));
    } catch (...) {
    }
}

// Each command line ends in CR LF and is written as UTF-8.
void CheckFiles::send(qint64 i, const QString& line)
{
    news.at(static_cast<size_t>(i))->write((line + QStringLiteral("\r\n")).toUtf8());
}

// Before every command, any bytes still waiting on the socket and in the reader are thrown away,
// so leftovers are not taken for the new command's reply.
void CheckFiles::ClearNewsBuffer(qint64 i)
{
    try {
        news.at(static_cast<size_t>(i))->readAll();
        links_.at(static_cast<size_t>(i)).reader.dropUnread();
    } catch (...) {
    }
}

// tDeadline_Action checks aDeadline. It is reset before each command, so the 60 seconds count from
// the latest request.
void CheckFiles::SetDeadline(qint64 i)
{
    try {
        const QDateTime now = platform::Clock::now();
        aLastResponse.at(static_cast<size_t>(i)) = now;
        aDeadline.at(static_cast<size_t>(i)) = now.addSecs(kReplyTimeoutSeconds);
    } catch (...) {
    }
}

// The list row is found by filename, case-insensitively. If a row matches, it is selected and its
// column 2 count goes up by one; the article is marked found whether or not a row matched.
void CheckFiles::partFound(qint64 i)
{
    if (QTreeWidgetItem* row = rowOf(aParts.at(static_cast<size_t>(i))->Filename)) {
        List->setCurrentItem(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        bump(row, 2);
    }
    FlagPartDone(i);
}

// This server's URL is added to the article's failures. Below TotalServers failures, the article
// is handed back for another server; at TotalServers it is missing. With three servers, the first
// two failures release the article, and the third marks it missing and bumps column 3 of its row.
void CheckFiles::serverFailedPart(qint64 i)
{
    Part2& part = *aParts.at(static_cast<size_t>(i));
    part.ServerErrors << aServers.at(static_cast<size_t>(i))->URL;
    if (part.ServerErrors.size() < TotalServers) {
        UpdatePart(i);
        return;
    }
    if (QTreeWidgetItem* row = rowOf(part.Filename)) {
        List->setCurrentItem(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        bump(row, 3);
    }
    FlagPartMissing(i);
}

// Scans the top-level rows linearly and returns nullptr when no row's first cell matches.
QTreeWidgetItem* CheckFiles::rowOf(const QString& filename) const
{
    for (int r = 0; r < List->rowCount(); ++r) {
        QTreeWidgetItem* item = List->topLevelItem(r);
        if (CheckList::cellOf(item, 0).compare(filename, Qt::CaseInsensitive) == 0)
            return item;
    }
    return nullptr;
}

void CheckFiles::bump(QTreeWidgetItem* row, int column)
{
    CheckList::setCellOf(row, column, QString::number(QueueText::IntVal(CheckList::cellOf(row, column)) + 1));
}

// The flag is set on the HeadStack entry that firstWithId names for the message ID, and that
// entry's stamp is cleared. wakeIdle runs after the try block, so it happens even when GetNext
// throws.
void CheckFiles::FlagPartDone(qint64 i)
{
    try {
        const qsizetype k = firstWithId(aParts.at(static_cast<size_t>(i))->MessageID);
        if (k >= 0) {
            HeadStack.at(static_cast<size_t>(k))->Found = true;
            HeadStack.at(static_cast<size_t>(k))->Stamp.clear();
        }
        ++TotalFound;
        UpdateTotals();
        GetNext(i);
    } catch (...) {
    }
    wakeIdle();
}

void CheckFiles::FlagPartMissing(qint64 i)
{
    try {
        const qsizetype k = firstWithId(aParts.at(static_cast<size_t>(i))->MessageID);
        if (k >= 0) {
            HeadStack.at(static_cast<size_t>(k))->Missing = true;
            HeadStack.at(static_cast<size_t>(k))->Stamp.clear();
        }
        ++TotalMissing;
        UpdateTotals();
        GetNext(i);
    } catch (...) {
    }
    wakeIdle();
}

// The article, now carrying this server's failure, is written back over its HeadStack entry with
// the stamp cleared. It is then released so that findFree on the other servers sees it again, and
// this connection takes its next article.
void CheckFiles::UpdatePart(qint64 i)
{
    try {
        const Part2Ptr part = aParts.at(static_cast<size_t>(i));
        const qsizetype k = firstWithId(part->MessageID);
        if (k >= 0) {
            HeadStack.at(static_cast<size_t>(k)) = part;
            part->Stamp.clear();
            released(k);
        }
        GetNext(i);
    } catch (...) {
    }
    wakeIdle();
}

// For example, 5 missing of 200 passes 2.5 to CheckText::Percent. The bar uses integer division
// clamped to 0..100, so 150 resolved of 200 gives 75. With TotalParts at 0, the share is 0 and the
// bar is left alone.
void CheckFiles::UpdateTotals()
{
    try {
        if (TotalMissing != 0) {
            const double share = TotalParts > 0 ? double(TotalMissing) / double(TotalParts) * 100 : 0;
            stStatus->setText(QStringLiteral("Parts missing = ") + CheckText::Percent(share) + QLatin1Char('%'));
            stStatus->repaint();
        } else if (stStatus->text() != kAllSoFar) {
            stStatus->setText(kAllSoFar);
            stStatus->repaint();
        }
        if (TotalParts > 0)
            bar->setValue(static_cast<int>(std::clamp<qint64>((TotalFound + TotalMissing) * 100 / TotalParts, 0, 100)));
    } catch (...) {
    }
}

// Closes the socket without a QUIT command and marks the link ended. Every LogOff shows the
// closing status, so the status is refreshed as each connection leaves.
void CheckFiles::LogOff(qint64 i)
{
    try {
        news.at(static_cast<size_t>(i))->close();
        links_.at(static_cast<size_t>(i)).ended = true;
        showClosing();
    } catch (...) {
    }
}

// Resets the bar, moves the list to its last row and shows ClosingStatus; enableDownloaderStart
// runs on every call.
void CheckFiles::showClosing()
{
    bar->setValue(0);
    List->setListIndex(List->rowCount() - 1);
    stStatus->setText(ClosingStatus());
    stStatus->repaint();
    enableDownloaderStart();
}

// Builds the final line from the missing share and UncheckableParts. With 4 missing of 200 and 3
// unchecked, it reads "All done. Parts missing = " plus Percent of 2, then "%. Parts not checked =
// 3".
QString CheckFiles::ClosingStatus() const
{
    QString missing;
    if (TotalMissing != 0) {
        const double share = TotalParts > 0 ? double(TotalMissing) / double(TotalParts) * 100 : 0;
        missing = QStringLiteral("Parts missing = ") + CheckText::Percent(share) + QLatin1Char('%');
    }
    // Articles no server is left to ask about are not reported as there.
    const qint64 unchecked = UncheckableParts();
    if (unchecked > 0)
        return QStringLiteral("All done. ") + (missing.isEmpty() ? QString() : missing + QStringLiteral(". "))
            + QStringLiteral("Parts not checked = ") + QString::number(unchecked);
    if (!missing.isEmpty())
        return QStringLiteral("All done. ") + missing;
    return QStringLiteral("All done. All parts available.");
}

// Returns true when every link has ended, including when there are no links.
bool CheckFiles::Finished() const
{
    for (const Link& link : links_)
        if (!link.ended)
            return false;
    return true;
}

qint64 CheckFiles::UncheckableParts() const
{
    // After Stop no connection takes another article.
    QSet<QString> working;
    QStringList addresses;
    // With StopFlag set, working and addresses stay empty, so every unresolved article counts as
    // not checked. Otherwise an article is skipped while a live connection holds its stamp, and it
    // is counted only when every live server's URL is among its failures.
    if (!StopFlag) {
        for (qint64 j = 0; valid(j); ++j) {
            if (!live(j))
                continue;
            working.insert(QString::number(j));
            const QString& url = aServers.at(static_cast<size_t>(j))->URL;
            if (!addresses.contains(url, Qt::CaseInsensitive))
                addresses << url;
        }
    }
    qint64 count = 0;
    for (const Part2Ptr& part : HeadStack) {
        if (part->Found || part->Missing)
            continue;
        if (!part->Stamp.isEmpty() && working.contains(part->Stamp))
            continue;
        bool askable = false;
        for (const QString& url : addresses)
            if (!part->ServerErrors.contains(url, Qt::CaseInsensitive)) {
                askable = true;
                break;
            }
        if (!askable)
            ++count;
    }
    return count;
}

// freeFrom_ keeps, for each case-folded URL, the index where that server's next scan begins, so
// articles already taken or failed are not rescanned. A hit stores its own index, since the caller
// stamps the article afterwards. A miss stores the list size, so later scans check nothing until
// released lowers it.
qsizetype CheckFiles::findFree(qint64 i)
{
    const QString& url = aServers.at(static_cast<size_t>(i))->URL;
    const QString key = url.toCaseFolded();
    qsizetype from = freeFrom_.value(key, 0);
    const auto size = static_cast<qsizetype>(HeadStack.size());
    for (qsizetype k = from; k < size; ++k) {
        const Part2& r = *HeadStack[static_cast<size_t>(k)];
        if (r.Stamp.isEmpty() && !r.Found && !r.Missing && !r.ServerErrors.contains(url, Qt::CaseInsensitive)) {
            freeFrom_.insert(key, k);
            return k;
        }
    }
    freeFrom_.insert(key, size);
    return -1;
}

// Lowers every server's stored scan start to k, so the entry at k is scanned again; servers with
// no stored start begin at 0 anyway. A negative k, such as a firstWithId miss, does nothing.
void CheckFiles::released(qsizetype k)
{
    if (k < 0)
        return;
    for (auto it = freeFrom_.begin(); it != freeFrom_.end(); ++it)
        it.value() = qMin(it.value(), k);
}

// Looks the message ID up in firstById_ and returns -1 when it has no entry.
qsizetype CheckFiles::firstWithId(const QString& messageID) const { return firstById_.value(messageID, -1); }
