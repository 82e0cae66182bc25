#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

namespace platform {

class HttpClient;

// Sends a client's GET. The system's handler uses the network; tests put
// a double in its place, which answers through the client itself.
class HttpHandler {
public:
    virtual ~HttpHandler() = default;
    virtual void get(HttpClient& client, const QString& url) = 0;
};

// Fetches one page with GET at a time and reports the body, or an error.
class HttpClient : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;
    // Through the handler.
    void get(const QString& url);

    // Over the network, abandoning a fetch still going.
    void fetch(const QString& url);
    // Report a page or an error as a fetch does.
    void answer(const QString& url, int status, const QByteArray& content);
    void fail(const QString& message);

    static void setHandler(HttpHandler* handler);  // nullptr restores the network

Q_SIGNALS:
    void PageReceived(const QString& url, int status, const QByteArray& content);
    void ReceiveProgress(qint64 received, qint64 total);
    void Error(const QString& message);

private:
    QNetworkAccessManager* manager_ = nullptr;
    QNetworkReply* reply_ = nullptr;
};

}  // namespace platform
