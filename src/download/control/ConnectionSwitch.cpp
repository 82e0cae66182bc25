// The "On" box of a connection row.

#include "download/window/Downloader.h"

#include "platform/Guard.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

void Downloader::boxOn_Action(int i)
{
    platform::guard(QStringLiteral("Downloader.boxOn.Action"), [&] {
        if (!DoneLoading || !hasConnection(i))
            return;
        NewsServer& server = *aServers[i];
        const bool on = boxOn[i]->isChecked();
        // Outside a run the box says what the next Start does; the
        // connection's switch follows it, so that a connection switched off
        // in an earlier run gets parts again once it is ticked.
        if (pbStart->isEnabled()) {
            server.Active = on;
            return;
        }
        if (!on) {
            server.Active = false;
            if (stateIs(i, "Suspended")) {
                EndSuspension(i);
                return;
            }
            ReleaseStack(i);
            // Failed parts no longer wait for this connection.
            JudgeErrorStack();
            return;
        }
        server.Active = true;
        OfferGivenUpParts(i);
        // Still at work on its part: it goes on as it is. Connecting it
        // again would drop the part in work.
        if (tScan[i]->isActive())
            return;
        aNewsgroup[i].clear();
        OpenConnection(i);
    });
}
