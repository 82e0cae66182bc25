#pragma once
// Worker threads that report to the main thread.
//
// A Task runs its Run handler on a worker thread and hands the events it
// queues there (Begin, UpdateUI, Finished, Killed) to the main thread, in
// the order they were queued, where the owner's handlers may touch widgets.
// Concat runs one decoder window's assembly on a thread of its own.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <utility>

class Decoder;

// One event waiting for delivery on the main thread.
class TaskEvent {
public:
    enum Types { Begin = 0, Finished = 1, UpdateUI = 2, Killed = 3 };

    explicit TaskEvent(Types kind) : Type(kind) {}

    std::optional<QVariantMap> Arguments;  // only for UpdateUI
    Types Type;
};

class Task : public QObject {
    Q_OBJECT
public:
    using Pair = std::pair<QString, QVariant>;

    // Thrown by CheckKill() on the worker thread once Kill() was asked for;
    // ends Run the way a killed thread ends.
    struct KillSignal {};

    explicit Task(QObject* parent = nullptr);
    // Asks the worker to stop and waits for it: the owner never outlives
    // the code that runs on its behalf.
    ~Task() override;

    // The owner's Run handler; it runs on the worker thread and must touch
    // no widget. Set before Start().
    void setRunHandler(std::function<void()> run) { mRun = std::move(run); }

    // Starts the worker (ignored while it runs).
    void Start();
    void setPriority(QThread::Priority priority) { mPriority = priority; }
    // Asks the worker to stop. The Run handler sees it through
    // KillRequested() or CheckKill(); once Run has ended after the request,
    // Killed is delivered instead of Finished.
    void Kill() { mKill = true; }
    bool KillRequested() const { return mKill.load(); }
    void CheckKill() const;
    bool isRunning() const;
    // Waits up to ms milliseconds for the worker to end; true when it has.
    bool wait(int ms);

    // Worker side: queue an UpdateUI event with these values.
    void UpdateUI(const QVariantMap& arguments);
    // Worker side: the same with name/value pairs; a later pair of the same
    // name replaces an earlier one.
    void UpdateUI(std::initializer_list<Pair> pairs);

Q_SIGNALS:
    // Raised on the main thread.
    void Begin();
    void UpdateUIEvent(const QVariantMap& arguments);
    void Finished();
    void Killed();

private:
    void Event_Run();
    void InternalPushEvent(TaskEvent event);
    void InternalDispatchEvents();

    std::deque<TaskEvent> mEvents;  // guarded by mLock
    std::mutex mLock;
    std::function<void()> mRun;
    QThread* mThread = nullptr;
    QThread::Priority mPriority = QThread::InheritPriority;
    std::atomic<bool> mKill{false};
};

// Assembles the current file of one decoder window on a worker thread, then
// marks the decoder free for its next file. Made with new, started once; it
// deletes itself when done. While it runs, closing the decoder window only
// hides it: the window is deleted once the worker has let go of it.
class Concat : public QObject {
    Q_OBJECT
public:
    Concat() = default;
    ~Concat() override;

    QPointer<Decoder> pDecoder;

    void Start();

    // Whether a Concat is working for that decoder; and a wait for the end
    // of that work, for a decoder that is destroyed without being closed.
    static bool IsRunningFor(const Decoder* decoder);
    static void WaitFor(const Decoder* decoder);
    // For the quit (main thread): whether any Concat is still there (its
    // thread running, or its end not yet handled), and a wait until every
    // Concat's thread has ended, so that none outlives the program's state.
    static bool AnyAlive();
    static void JoinAll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Event_Run();
    void Done();

    Decoder* mWorking = nullptr;  // the decoder as the worker sees it
    QThread* mThread = nullptr;
    bool mDeletePending = false;
};
