#include "core/Task.h"

#include "decode/Decoder.h"
#include "platform/Guard.h"

#include <QDeadlineTimer>
#include <QEvent>

#include <condition_variable>
#include <set>
#include <stdexcept>
#include <unordered_map>

// ---------------------------------------------------------------- Task

Task::Task(QObject* parent) : QObject(parent) {}

Task::~Task()
{
    Kill();
    if (mThread) {
        mThread->wait();
        delete mThread;
    }
}

void Task::Start()
{
    if (isRunning())
        return;
    if (mThread) {
        mThread->wait();
        delete mThread;
    }
    mKill = false;
    mThread = QThread::create([this] { Event_Run(); });
    mThread->start(mPriority);
}

void Task::CheckKill() const
{
    if (mKill.load())
        throw KillSignal{};
}

bool Task::isRunning() const { return mThread && mThread->isRunning(); }

bool Task::wait(int ms) { return !mThread || mThread->wait(QDeadlineTimer(ms)); }

void Task::UpdateUI(const QVariantMap& arguments)
{
    TaskEvent event(TaskEvent::UpdateUI);
    event.Arguments = arguments;  // shared, not copied: the worker leaves it alone from here
    InternalPushEvent(std::move(event));
}

void Task::UpdateUI(std::initializer_list<Pair> pairs)
{
    QVariantMap arguments;
    for (const Pair& p : pairs) {
        arguments.insert(p.first, p.second);
        QThread::yieldCurrentThread();
    }
    UpdateUI(arguments);
}

void Task::Event_Run()
{
    InternalPushEvent(TaskEvent(TaskEvent::Begin));
    try {
        if (mRun)
            mRun();
    } catch (const KillSignal&) {
        InternalPushEvent(TaskEvent(TaskEvent::Killed));
        return;
    } catch (...) {
        // Another failure ends the thread with no further event; it must
        // not take the process down with it.
        platform::logUnknownError(QStringLiteral("Task.Run"));
        return;
    }
    // A Run that returned after being asked to stop was stopped.
    InternalPushEvent(TaskEvent(mKill.load() ? TaskEvent::Killed : TaskEvent::Finished));
}

void Task::InternalPushEvent(TaskEvent event)
{
    std::lock_guard<std::mutex> lock(mLock);
    mEvents.push_back(std::move(event));
    // One delivery per queued event, run on the main thread; a delivery
    // that finds the queue already emptied by an earlier one does nothing.
    // Dropped unseen if the task is deleted first.
    QMetaObject::invokeMethod(this, [this] { InternalDispatchEvents(); }, Qt::QueuedConnection);
}

void Task::InternalDispatchEvents()
{
    for (;;) {
        std::optional<TaskEvent> event;
        {
            std::lock_guard<std::mutex> lock(mLock);
            if (mEvents.empty())
                return;
            event.emplace(std::move(mEvents.front()));
            mEvents.pop_front();
        }
        // Raised without the lock, so a handler may cause further events.
        try {
            switch (event->Type) {
            case TaskEvent::Begin:
                Q_EMIT Begin();
                break;
            case TaskEvent::UpdateUI:
                Q_EMIT UpdateUIEvent(event->Arguments.value_or(QVariantMap()));
                break;
            case TaskEvent::Finished:
                Q_EMIT Finished();
                break;
            case TaskEvent::Killed:
                Q_EMIT Killed();
                break;
            default:
                break;
            }
        } catch (...) {
            // Ends this delivery; the events still queued have deliveries
            // of their own pending, so none is stranded.
            platform::logUnknownError(QStringLiteral("Task.InternalDispatchEvents"));
            return;
        }
        QThread::yieldCurrentThread();
    }
}

// ---------------------------------------------------------------- Concat

namespace {

// Decoders with a Concat at work on them, so that a decoder destroyed
// outright can wait for its worker.
std::mutex g_runningLock;
std::condition_variable g_runningDone;
std::unordered_map<const Decoder*, int> g_running;

// Every Concat between its start and its deletion; main thread only.
std::set<Concat*>& liveConcats()
{
    static std::set<Concat*> live;
    return live;
}

void markRunning(const Decoder* d)
{
    std::lock_guard<std::mutex> lock(g_runningLock);
    ++g_running[d];
}

void markDone(const Decoder* d)
{
    {
        std::lock_guard<std::mutex> lock(g_runningLock);
        auto it = g_running.find(d);
        if (it != g_running.end() && --it->second <= 0)
            g_running.erase(it);
    }
    g_runningDone.notify_all();
}

}  // namespace

Concat::~Concat()
{
    liveConcats().erase(this);
    if (mThread) {
        mThread->wait();
        delete mThread;
    }
}

bool Concat::IsRunningFor(const Decoder* decoder)
{
    std::lock_guard<std::mutex> lock(g_runningLock);
    return g_running.count(decoder) > 0;
}

void Concat::WaitFor(const Decoder* decoder)
{
    std::unique_lock<std::mutex> lock(g_runningLock);
    g_runningDone.wait(lock, [&] { return g_running.count(decoder) == 0; });
}

bool Concat::AnyAlive() { return !liveConcats().empty(); }

void Concat::JoinAll()
{
    for (Concat* c : liveConcats())
        if (c->mThread)
            c->mThread->wait();
}

void Concat::Start()
{
    if (mThread)
        return;
    liveConcats().insert(this);
    mWorking = pDecoder.data();
    if (mWorking) {
        markRunning(mWorking);
        // Closing the window while we work on it defers its deletion.
        mWorking->installEventFilter(this);
    }
    mThread = QThread::create([this] { Event_Run(); });
    // finished is emitted on the worker; Done runs queued on our thread.
    connect(mThread, &QThread::finished, this, &Concat::Done);
    mThread->start();
}

void Concat::Event_Run()
{
    try {
        if (!mWorking)
            throw std::runtime_error("no decoder");
        mWorking->Assemble();
    } catch (...) {
        platform::logUnknownError(QStringLiteral("Concat.Run"));
    }
    if (mWorking) {
        // However the run ended, the decoder is free for its next file; a
        // failure that escaped the assembly must not leave it idle for good.
        mWorking->Decoding = false;
        mWorking->ThreadFlag = true;
        markDone(mWorking);
    }
}

bool Concat::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::DeferredDelete && watched == pDecoder.data()) {
        mDeletePending = true;
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void Concat::Done()
{
    mThread->wait();
    // The decoder may have been deleted outright once the worker let go.
    if (Decoder* d = pDecoder.data()) {
        d->removeEventFilter(this);
        if (mDeletePending)
            d->deleteLater();
    }
    deleteLater();
}
