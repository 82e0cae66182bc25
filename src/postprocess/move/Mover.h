#pragma once
#include "db/Database.h"
#include "platform/Window.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>

class QTimer;
class QTreeWidget;
class MoveThread;

// Moves the files of one started move job into the job's folder on a
// worker thread and shows each file's outcome. Made with new for each run;
// deleted when closed, but never before its worker has ended.
class Mover : public platform::Window {
    Q_OBJECT
public:
    Mover();
    ~Mover() override;

    // Set before Init and not changed afterwards.
    QString Path;       // the destination folder
    QStringList Files;  // the job's files in the Downloads folder, in job order
    QString JobID;

    QTreeWidget* List;
    QTimer* tStart;

    // Lists the files as "Waiting" and arms tStart.
    void Init();
    // Starts the worker (once in the window's life).
    void tStart_Action();

    bool running() const;
    MoveThread* worker() const { return thread_; }
    // Stops a run at its next safe point and waits for the worker.
    void stopRun();

protected:
    void closeEvent(QCloseEvent* event) override;
    void bodyResized(const QSize& size) override;

private:
    MoveThread* thread_ = nullptr;
    bool closed_ = false;
};

// The worker of a Mover window: its own database connection, its inputs
// copied from the window, and every change to a window handed to the main
// thread in the order it makes them.
class MoveThread : public QThread {
    Q_OBJECT
public:
    explicit MoveThread(Mover* window);

    QPointer<Mover> w;
    // Raised when the window goes away with the application: the run stops
    // between files (or within a copy, which then leaves its source alone).
    std::atomic<bool> stop{false};

    void JobDone(const QString& jobID, const QString& state);

protected:
    void run() override;

private:
    void Run();
    // Hands a change of the window to the main thread; dropped when the
    // window is gone by then.
    void toWindow(std::function<void(Mover&)> change);

    db::Database db;
    const QString path_;
    const QStringList files_;
    const QString jobID_;
};
