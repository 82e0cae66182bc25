// The download feeder: keeps every logged-on connection's own stack topped
// up to three parts, from the error stack first, then from the main stack.

#include "download/window/Downloader.h"

#include "core/Code.h"
#include "core/DebugLog.h"
#include "platform/Guard.h"

#include <QLabel>

#include <algorithm>

namespace {

constexpr size_t kOwnStack = 3;

}  // namespace

void Downloader::tFeed_Action()
{
    platform::guard(QStringLiteral("QueueFeeder.Run"), [&] {
        // One part per connection per pass; passes go on while one served a
        // connection, so a tick hands out at most three parts a connection.
        for (;;) {
            bool served = false;
            for (int i = 0; i <= iServers; ++i) {
                if (Code::aStack.empty() && Code::eStack.empty())
                    return;
                const NewsServer& server = *aServers[i];
                if (!server.Active || !server.Connected || server.Stalled)
                    continue;
                if (server.aStack.size() >= kOwnStack)
                    continue;
                bool given = !Code::eStack.empty() && FeedFromErrorStack(i);
                if (!given && !Code::aStack.empty()) {
                    aServers[i]->aStack.push_front(Code::aStack.back());
                    Code::aStack.pop_back();
                    given = true;
                }
                served = served || given;
            }
            if (!served)
                return;
        }
    });
}

bool Downloader::FeedFromErrorStack(int i)
{
    bool given = false;
    platform::guard(QStringLiteral("Downloader.FeedFromErrorStack"), [&] {
        // The part that has waited longest among those this connection has
        // not failed: one that every connection at hand has failed must not
        // hold back the parts behind it.
        for (auto it = Code::eStack.rbegin(); it != Code::eStack.rend(); ++it) {
            const PartPtr p = *it;
            if (!p || std::find(p->Errors.begin(), p->Errors.end(), i) != p->Errors.end())
                continue;
            Code::eStack.erase(std::next(it).base());
            aServers[i]->aStack.push_back(p);
            Code::WriteDebug(QStringLiteral("Downloader.FeedFromErrorStack"),
                             QStringLiteral("Error Part: ") + p->Filename + QStringLiteral("-")
                                 + QString::number(p->Number) + QStringLiteral(" added to stack of: ")
                                 + stServerName[i]->text());
            given = true;
            return;
        }
    });
    return given;
}
