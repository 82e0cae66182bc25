#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace platform {

// One running copy of the program per user and data folder. The first
// start listens on a local socket named after the data folder; a later
// start hands its documents (maybe none) to that copy and goes away. The
// socket lives in the user's private runtime folder.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // dataFolder: the folder whose copy this is; it names the socket.
    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum Outcome {
        Running,     // no other copy: this one now takes the hand-overs
        HandedOver,  // a running copy took the documents
        NoAnswer,    // a copy runs but did not take them
    };
    Outcome start(const QStringList& documents);

    QString socketPath() const { return path_; }
    static QString socketPathFor(const QString& dataFolder);

Q_SIGNALS:
    // Another start handed these documents over (none: it only asks to be
    // shown). Delivered from the event loop, never inside the socket read.
    void documentsReceived(const QStringList& documents);

private:
    bool handOver(QLocalSocket& socket, const QStringList& documents);
    void serve(QLocalSocket* socket);
    QString path_;
    QLocalServer* server_ = nullptr;
};

}  // namespace platform
