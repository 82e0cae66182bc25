// Parts that a connection could not fetch, parts it gives back unfetched,
// and the queue's bookkeeping of both.

#include "download/window/Downloader.h"

#include "core/Code.h"
#include "core/DebugLog.h"
#include "platform/Guard.h"
#include "queue/Queue.h"

#include <QLabel>

#include <algorithm>

void Downloader::QueueRemoveFromActiveParts(const QString& messageID)
{
    if (Queue::isOpen()) {
        Queue::existing()->RemoveFromActiveParts(messageID);
        return;
    }
    std::lock_guard<std::mutex> lock(Code::PartLock);
    Code::aActiveParts.remove(messageID);
}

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

bool Downloader::toldMissingEverywhere(const Part& p) const
{
    if (p.NotFound.empty())
        return false;
    for (int j = 0; j <= iServers; ++j)
        if (aServers[j]->Active && std::find(p.NotFound.begin(), p.NotFound.end(), j) == p.NotFound.end())
            return false;
    return true;
}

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
        for (int j = 0; j <= iServers; ++j) {
            if (!aServers[j]->Active || std::find(p->Errors.begin(), p->Errors.end(), j) != p->Errors.end())
                continue;
            Code::eStack.push_front(p);
            Code::WriteDebug(place, QStringLiteral("At least one server has not gotten an error on Part No: ")
                                        + partText + QStringLiteral(". Adding to error stack."));
            aParts[i] = nullptr;
            return;
        }
        QueueRemoveFromActiveParts(p->MessageID);
        if (toldMissingEverywhere(*p)) {
            // Asking again would only be refused again: the part waits for
            // the next Start, and the run can end without it.
            Code::aGivenUpParts.add(p->MessageID, p->Filename);
            Code::WriteDebug(place, QStringLiteral("No active server has Part: ") + partText
                                        + QStringLiteral(". Giving up until the next Start."));
        } else {
            Code::WriteDebug(place, QStringLiteral("All active servers have returned errors for Part: ") + partText
                                        + QStringLiteral(". Will give up until next cycle."));
        }
        aParts[i] = nullptr;
        showFile(i, QString());
    });
}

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
