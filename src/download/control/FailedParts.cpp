// Parts that a connection could not fetch, parts it gives back unfetched,
// and the queue's bookkeeping of both.

#include "download/window/Downloader.h"

#include "core/Code.h"
#include "core/DebugLog.h"
#include "platform/Guard.h"
#include "queue/Queue.h"

#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <mutex>

// With the queue open, the queue removes the ID; otherwise it goes straight out of the shared set
// under Code::PartLock, the lock that OfferGivenUpParts also takes when it adds an ID back.
void Downloader::QueueRemoveFromActiveParts(const QString& messageID)
{
    if (Queue::isOpen()) {
        Queue::existing()->RemoveFromActiveParts(messageID);
        return;
    }
    std::lock_guard<std::mutex> lock(Code::PartLock);
    Code::aActiveParts.remove(messageID);
}

// Without an open queue this does nothing, and the same holds for QueueUpdatePartErrors below.
void Downloader::QueuePartDone(const QString& filename)
{
    if (Queue::isOpen())
        Queue::existing()->PartDone(filename);
}

void Downloader::QueueUpdatePartErrors(const Part& part)
{
    if (Queue::isOpen())
        Queue::existing()->UpdatePartErrors(part);
}

// A connection counts only while its index holds a server, its switch is on and aLeftRun is not
// set for it.
bool Downloader::stillOn(int j) const
{
    return hasConnection(j) && aServers[j]->Active && !aLeftRun[j];
}

// True only when NotFound is not empty and each connection still on is in it. With connections 0
// to 2 and 1 switched off, NotFound {0, 2} gives true and {0} gives false; an empty NotFound gives
// false even when no connection is on.
bool Downloader::toldMissingEverywhere(const Part& p) const
{
    if (p.NotFound.empty())
        return false;
    for (int j = 0; j <= iServers; ++j)
        if (stillOn(j) && std::find(p.NotFound.begin(), p.NotFound.end(), j) == p.NotFound.end())
            return false;
    return true;
}

// True while a connection still on has put no error on the part: Errors {0} with connections 0 and
// 1 on gives true, Errors {0, 1} gives false.
bool Downloader::waitedFor(const Part& p) const
{
    // A connection that has left the run for good is not waited for: it
    // would never come back for the part.
    for (int j = 0; j <= iServers; ++j)
        if (stillOn(j) && std::find(p.Errors.begin(), p.Errors.end(), j) == p.Errors.end())
            return true;
    return false;
}

// The part leaves the active set in both branches, but only a part told missing by every
// connection still on is kept, in aGivenUpParts; the other branch only logs it.
void Downloader::GiveUpPart(const PartPtr& p)
{
    const QString place = QStringLiteral("Downloader.ReleasePart");
    const QString partText = p->Filename + QStringLiteral("-") + QString::number(p->Number);
    QueueRemoveFromActiveParts(p->MessageID);
    if (toldMissingEverywhere(*p)) {
        // Asking again would only be refused again: the part waits for the
        // next Start, or for a connection that joins the run, and the run
        // can end without it.
        Code::aGivenUpParts.add(p);
        Code::WriteDebug(place, QStringLiteral("No active server has Part: ") + partText
                                    + QStringLiteral(". Giving up until the next Start."));
    } else {
        Code::WriteDebug(place, QStringLiteral("All active servers have returned errors for Part: ") + partText
                                    + QStringLiteral(". Will give up until next cycle."));
    }
}

// Connection i is added to the part's Errors once, however often it fails, and countError touches
// only the shown count. The part then goes back to the front of eStack if another connection is
// still waited for; otherwise it is given up and the row's file is cleared.
void Downloader::ReleasePart(int i, bool countError)
{
    platform::guard(QStringLiteral("Downloader.ReleasePart"), [&] {
        if (!holdsPart(i))
            return;
        const PartPtr p = aParts[i];
        const QString place = QStringLiteral("Downloader.ReleasePart");
        const QString partText = p->Filename + QStringLiteral("-") + QString::number(p->Number);
        Code::WriteDebug(place, stServerName[i]->text() + QStringLiteral(" can't get part. Releasing: ") + partText);
        if (countError) {
            stErrors[i]->setText(QString::number(errorCount(i) + 1));
            stErrors[i]->repaint();
        }
        if (std::find(p->Errors.begin(), p->Errors.end(), i) == p->Errors.end())
            p->Errors.push_back(i);
        QueueUpdatePartErrors(*p);
        if (waitedFor(*p)) {
            Code::eStack.push_front(p);
            Code::WriteDebug(place, QStringLiteral("At least one server has not gotten an error on Part No: ")
                                        + partText + QStringLiteral(". Adding to error stack."));
            aParts[i] = nullptr;
            return;
        }
        GiveUpPart(p);
        aParts[i] = nullptr;
        showFile(i, QString());
    });
}

void Downloader::JudgeErrorStack()
{
    platform::guard(QStringLiteral("Downloader.JudgeErrorStack"), [&] {
        // After a stop nothing is handed out any more, nor given up.
        if (Code::StopFlag)
            return;
        // erase returns the next entry, so the walk goes on past each part it gives up; null
        // entries and parts still waited for stay where they are.
        for (auto it = Code::eStack.begin(); it != Code::eStack.end();) {
            const PartPtr p = *it;
            if (!p || waitedFor(*p)) {
                ++it;
                continue;
            }
            it = Code::eStack.erase(it);
            GiveUpPart(p);
        }
    });
}

void Downloader::OfferGivenUpParts(int j)
{
    platform::guard(QStringLiteral("Downloader.OfferGivenUpParts"), [&] {
        if (!Code::Downloading || Code::StopFlag || !hasConnection(j))
            return;
        const std::vector<PartPtr> parts = Code::aGivenUpParts.takeNotRefusedBy(j);
        if (parts.empty())
            return;
        // Each part re-enters the active set and the front of eStack, and connection j's own
        // errors on it are dropped, so waitedFor counts j again for it.
        for (const PartPtr& p : parts) {
            // A failure of another kind before it left does not keep the
            // connection from the part now.
            p->Errors.erase(std::remove(p->Errors.begin(), p->Errors.end(), j), p->Errors.end());
            {
                std::lock_guard<std::mutex> lock(Code::PartLock);
                Code::aActiveParts.add(p->MessageID);
            }
            Code::eStack.push_front(p);
            Code::WriteDebug(QStringLiteral("Downloader.OfferGivenUpParts"),
                             stServerName[j]->text() + QStringLiteral(" joined. Adding to error stack: ") + p->Filename
                                 + QStringLiteral("-") + QString::number(p->Number));
        }
        // The queue is not done after all: the all-done test must pass again,
        // after these parts, before the connections log off.
        if (Code::AllFilesDone) {
            Code::AllFilesDone = false;
            if (Queue::isOpen() && !Queue::existing()->tFeed->isActive())
                Queue::existing()->tFeed->start();
        }
    });
}

// Unlike ReleasePart, this records no error and never gives up: the part returns to the front of
// eStack as it is.
void Downloader::HandBackPart(int i)
{
    platform::guard(QStringLiteral("Downloader.HandBackPart"), [&] {
        if (!holdsPart(i))
            return;
        const PartPtr p = aParts[i];
        Code::WriteDebug(QStringLiteral("Downloader.HandBackPart"),
                         stServerName[i]->text() + QStringLiteral(" Releasing part: ") + p->Filename
                             + QStringLiteral("-") + QString::number(p->Number));
        Code::eStack.push_front(p);
        aParts[i] = nullptr;
    });
}

// Taking from the back and pushing to the front keeps the order: an own stack [a, b, c] goes c,
// then b, then a, leaving eStack as [a, b, c, ...]. Null entries are dropped, and
// aReleasingStack[i] is set only for the length of the loop.
void Downloader::ReleaseStack(int i)
{
    platform::guard(QStringLiteral("Downloader.ReleaseStack"), [&] {
        PartStack& own = aServers.at(i)->aStack;
        aReleasingStack[i] = true;
        while (!own.empty()) {
            const PartPtr p = own.back();
            if (p)
                Code::WriteDebug(QStringLiteral("Downloader.ReleaseStack"),
                                 stServerName[i]->text() + QStringLiteral(" Releasing part: ") + p->Filename
                                     + QStringLiteral("-") + QString::number(p->Number));
            own.pop_back();
            if (p)
                Code::eStack.push_front(p);
        }
        aReleasingStack[i] = false;
    });
}
