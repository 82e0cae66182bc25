#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

namespace platform {

// Fetches one page with GET at a time and reports the body, or an error.
class HttpClient : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;
    void get(const QString& url);

Q_SIGNALS:
    void PageReceived(const QString& url, int status, const QByteArray& content);
    void ReceiveProgress(qint64 received, qint64 total);
    void Error(const QString& message);

private:
    QNetworkAccessManager* manager_;
    QNetworkReply* reply_ = nullptr;
};

}  // namespace platform
