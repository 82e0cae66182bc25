/*
 * Fetches pages over the network or through a replaceable handler. get() hands the client to the
 * handler set by setHandler(). The default handler refuses hosts that Outside::mayReach rejects,
 * and otherwise calls fetch(). Each client keeps at most one reply: a newer fetch disconnects and
 * aborts the older one, so only the latest reports PageReceived or Error.
 */
#include "platform/HttpClient.h"

#include "platform/Outside.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace platform {
namespace {

class NetworkHandler final : public HttpHandler {
public:
    void get(HttpClient& client, const QString& url) override
    {
        if (!Outside::mayReach(QUrl(url).host(), url)) {
            client.fail(QStringLiteral("Refused a request beyond this machine."));
            return;
        }
        client.fetch(url);
    }
};

NetworkHandler g_network;
HttpHandler* g_handler = nullptr;

}  // namespace

HttpClient::HttpClient(QObject* parent) : QObject(parent) {}

HttpClient::~HttpClient()
{
    if (reply_)
        reply_->abort();
}

void HttpClient::setHandler(HttpHandler* handler) { g_handler = handler; }

void HttpClient::get(const QString& url) { (g_handler ? g_handler : &g_network)->get(*this, url); }

void HttpClient::answer(const QString& url, int status, const QByteArray& content)
{
    Q_EMIT PageReceived(url, status, content);
}

void HttpClient::fail(const QString& message)
{
    // Later, as the network reports it, never inside the caller's get().
    QTimer::singleShot(0, this, [this, message] { Q_EMIT Error(message); });
}

void HttpClient::fetch(const QString& url)
{
    if (reply_) {
        // Disconnecting first keeps the abandoned reply's finished signal from emitting.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
    if (!manager_)
        manager_ = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(url)};
    // A transfer that stays idle for 30 seconds ends with an error.
    request.setTransferTimeout(30000);
    reply_ = manager_->get(request);
    QNetworkReply* reply = reply_;
    connect(reply, &QNetworkReply::downloadProgress, this, &HttpClient::ReceiveProgress);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        // A newer fetch may already have replaced reply_.
        if (reply_ == reply)
            reply_ = nullptr;
        if (reply->error() != QNetworkReply::NoError) {
            Q_EMIT Error(reply->errorString());
            return;
        }
        // This is 0 when the reply carries no HTTP status.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        Q_EMIT PageReceived(url, status, reply->readAll());
    });
}

}  // namespace platform
