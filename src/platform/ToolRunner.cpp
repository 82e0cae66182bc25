#include "platform/ToolRunner.h"

#include <QProcess>

namespace platform {

ToolRunner::ToolRunner(QObject* parent) : QObject(parent) {}

ToolRunner::~ToolRunner() { close(); }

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
    process_->start();
}

void ToolRunner::close()
{
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(5000);
    }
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

}  // namespace platform
