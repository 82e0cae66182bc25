#include "platform/ToolRunner.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <csignal>
#include <set>

#include <sys/prctl.h>
#include <unistd.h>

namespace platform {
namespace {

// Every runner alive; touched on the main thread only.
std::set<ToolRunner*>& runners()
{
    static std::set<ToolRunner*> all;
    return all;
}

// How long a tool asked to end may take to tidy up before it is killed.
constexpr int kEndGraceMs = 2000;

}  // namespace

ToolRunner::ToolRunner(QObject* parent) : QObject(parent) { runners().insert(this); }

ToolRunner::~ToolRunner()
{
    runners().erase(this);
    close();
}

void ToolRunner::execute(const QString& program, const QStringList& arguments, const QString& outputFile)
{
    close();
    program_ = program;
    arguments_ = arguments;
    outputFile_ = outputFile;
    process_ = new QProcess(this);
    process_->setProgram(program);
    process_->setArguments(arguments);
    process_->setWorkingDirectory(QStringLiteral("/"));
    process_->setStandardInputFile(QProcess::nullDevice());
    process_->setStandardOutputFile(outputFile, QIODevice::Truncate);
    process_->setStandardErrorFile(QProcess::nullDevice());
    // Should the program die without its quit, the system ends the tool.
    const pid_t parent = ::getpid();
    process_->setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
    });
    process_->start();
}

void ToolRunner::end()
{
    if (!process_ || process_->state() == QProcess::NotRunning)
        return;
    process_->kill();
    process_->waitForFinished(5000);
}

void ToolRunner::askToEnd()
{
    if (isRunning())
        process_->terminate();
}

void ToolRunner::close()
{
    if (!process_)
        return;
    end();
    delete process_;
    process_ = nullptr;
}

bool ToolRunner::isRunning() const
{
    if (!process_)
        return false;
    // A child that has ended is noticed by the event loop; ask without
    // waiting so that a caller polling from a timer sees it at once.
    if (process_->state() == QProcess::Running)
        process_->waitForFinished(0);
    return process_->state() != QProcess::NotRunning;
}

bool ToolRunner::hasEnded() const { return process_ && !isRunning(); }

int ToolRunner::endAll()
{
    // Ask every tool first so that they end side by side, then kill
    // whatever is left. A tool asked to end may still leave a half-written
    // file behind (unrar does): the windows keep such files away from their
    // final names.
    std::set<QProcess*> asked;
    for (ToolRunner* r : runners())
        if (r->isRunning()) {
            r->process_->terminate();
            asked.insert(r->process_);
        }
    const QDeadlineTimer deadline(kEndGraceMs);
    for (ToolRunner* r : runners())
        if (asked.count(r->process_) && r->process_->state() != QProcess::NotRunning)
            r->process_->waitForFinished(static_cast<int>(qMax<qint64>(0, deadline.remainingTime())));
    for (ToolRunner* r : runners())
        r->end();
    return static_cast<int>(asked.size());
}

int ToolRunner::runningCount()
{
    int n = 0;
    for (ToolRunner* r : runners())
        if (r->isRunning())
            ++n;
    return n;
}

}  // namespace platform
