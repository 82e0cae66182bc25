#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace platform {

// One running copy of the program per user and data folder. The first
// start listens on a local socket named after the data folder; a later
// start hands its documents (maybe none) to that copy and goes away.
//
// The socket and its start lock live only in a folder that belongs to the
// user alone: the runtime folder when it is the user's own and private,
// otherwise a folder of ours in the user's cache folder. When the socket's
// path there would be too long for a local socket address, it goes into a
// short private folder of ours made under the temporary folder, which the
// private folder points to. Both ends check that the other is the same user.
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
        Refused,     // the running copy is quitting and did not end in time
        Unsafe,      // no private place for the socket, or a stranger answers
    };
    Outcome start(const QStringList& documents);

    // Asked as each hand-over arrives: false refuses it (the copy is
    // quitting), so that the later start does not take a refusal for success.
    void setAccepting(std::function<bool()> accepting) { accepting_ = std::move(accepting); }
    // While this copy is still starting, hand-overs wait for their answer:
    // a start that fails would drop documents it had taken. Ending the
    // hold answers those still waiting, as setAccepting says.
    void setHolding(bool holding);
    // How long a later start waits for a quitting copy to end before it
    // gives up; once that copy is gone, the later start runs by itself.
    void setQuitWait(int milliseconds) { quitWaitMs_ = milliseconds; }

    // After start: where this copy listens or the running copy was found.
    QString socketPath() const { return path_; }
    // Where a start would look now for the copy of this data folder; empty
    // when there is no private place for it yet.
    static QString socketPathFor(const QString& dataFolder);

Q_SIGNALS:
    // Another start handed these documents over (none: it only asks to be
    // shown). Delivered from the event loop, never inside the socket read,
    // in the same turn as the later start is told they were taken.
    void documentsReceived(const QStringList& documents);

private:
    enum class Answer { Taken, Refused, Gone, Silent };
    Answer handOver(QLocalSocket& socket, const QStringList& documents);
    void serve(QLocalSocket* socket);
    void receive(QLocalSocket* socket);
    void answer(QLocalSocket* caller, const QStringList& documents);
    struct Held {
        QPointer<QLocalSocket> caller;
        QStringList documents;
    };
    QString name_;
    QString path_;
    QLocalServer* server_ = nullptr;
    std::function<bool()> accepting_;
    bool holding_ = false;
    QList<Held> held_;
    int quitWaitMs_ = 20000;
};

}  // namespace platform
