// Suspension of a connection that failed too often, and its resumption.

#include "download/window/Downloader.h"

#include "core/Code.h"
#include "platform/Clock.h"
#include "platform/Guard.h"

#include <QCheckBox>
#include <QLabel>

namespace {

QDateTime wholeMinute(const QDateTime& t)
{
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute()), t.timeSpec());
}

}  // namespace

void Downloader::SetResumeTime(int i)
{
    platform::guard(QStringLiteral("Downloader.SetResumeTime"), [&] {
        aResumeTime.at(i) = platform::Clock::now().addSecs(Code::ServerErrorMinutes * 60);
    });
}

void Downloader::EndSuspension(int i)
{
    // No longer "Suspended": the log-off's end-of-run test stops waiting for
    // it, and the parts held back for it are judged again.
    aServers.at(i)->State = QStringLiteral("Logged off");
    LogOff(i);
}

void Downloader::tResume_Action()
{
    platform::guard(QStringLiteral("Downloader.tResume.Action"), [&] {
        if (News.empty())
            return;
        for (int i = 0; i <= iServers; ++i) {
            if (!stateIs(i, "Suspended"))
                continue;
            // The user switched it off: logging on only to log off again
            // would bring back a server the user does not want.
            if (!boxOn[i]->isChecked()) {
                EndSuspension(i);
                continue;
            }
            const QDateTime now = platform::Clock::now();
            const qint64 s = now.secsTo(aResumeTime[i]);
            if (s < 60) {
                showState(i, QStringLiteral("Resuming in ") + QString::number(s));
            } else {
                const qint64 m = wholeMinute(now).secsTo(wholeMinute(aResumeTime[i])) / 60;
                showState(i, QStringLiteral("Suspended for ") + QString::number(m) + QStringLiteral(" min"));
            }
            if (now > aResumeTime[i]) {
                aServers[i]->Active = true;
                OpenConnection(i);
                OfferGivenUpParts(i);
            }
        }
    });
}
