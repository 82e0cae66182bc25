#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

namespace platform {

// Runs one external command-line tool at a time, the way "tool args > file"
// would run in a shell, but without a shell: the program and its arguments
// reach the system as they are (no quoting, nothing interpreted), the
// working folder is "/", standard output goes into the given file (created
// afresh), standard error is dropped. execute() returns at once; the tool's
// only link back to the program is the output file. close() ends a run that
// is still going, and so does destroying the runner.
//
// A tool never outlives the program: every runner is known to endAll(),
// which the quit calls, and a tool whose program dies without quitting
// (a crash, a kill) is ended by the system.
class ToolRunner : public QObject {
    Q_OBJECT
public:
    explicit ToolRunner(QObject* parent = nullptr);
    ~ToolRunner() override;

    // Ends any run still going, then starts the program.
    void execute(const QString& program, const QStringList& arguments, const QString& outputFile);
    void close();
    // Ends a run that is still going; the run then counts as ended.
    void end();
    // Asks a run that is still going to end (it may tidy up first) and
    // returns at once; end() kills one that does not.
    void askToEnd();

    // The tool was started and has not ended yet.
    bool isRunning() const;
    // A run was started and is over (it ended, or could not be started).
    bool hasEnded() const;

    // The last command given to execute().
    const QString& program() const { return program_; }
    const QStringList& arguments() const { return arguments_; }
    const QString& outputFile() const { return outputFile_; }

    // Ends the tools of every runner in the program, whoever owns them;
    // returns how many were still running.
    static int endAll();
    // How many tools are running now, in the whole program.
    static int runningCount();

private:
    QProcess* process_ = nullptr;
    QString program_;
    QStringList arguments_;
    QString outputFile_;
};

}  // namespace platform
