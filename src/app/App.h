#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QTimer;
class QWidget;
namespace platform {
class SingleInstance;
}

// The application object: start-up, the database, the settings, quitting.
class App : public QObject {
    Q_OBJECT
public:
    // The running application object; made on first use.
    static App* instance();
    static QString longVersion();

    void Event_Open();
    void Event_Activate();
    void Event_Deactivate();
    bool Event_CancelClose();

    bool OpenDB();
    void CheckForMods();
    void CreateDatabase();
    void Init();
    // Starts again the repairs and extractions that were on record as cut
    // short when the program last ended.
    void ResumeUnfinished();
    void LoadSettings();
    void OpenDecoders();
    void ReOpenDecoders();
    void CheckDecoders();
    void mNewDecoder_Action();
    void mDeleteDecoder_Action();
    void mGetMessage_Action();
    void mRepairDB_Action();
    void Event_OpenDocument(const QString& path);
    // Documents another start of the program handed over (none: it only
    // asked to be shown): routed as opened documents, then the application
    // comes to the front. A copy that waits with no window for its work to
    // end shows the window a start shows and no longer ends by itself.
    void Event_OpenDocuments(const QStringList& paths);
    // Takes the hand-overs of later starts: their documents are opened once
    // start-up has succeeded; those that come during start-up wait for it.
    // After a failed start, and once the quit has begun, they are refused.
    void takeHandOvers(platform::SingleInstance& single);

    // Start-up failed in a way that leaves nothing to work with.
    bool startFailed() const { return startFailed_; }

    // The one way the program ends: the Stats flag is stored, every open
    // window is closed through its own close steps (positions saved, the
    // run stopped), every tool the program started is ended, and the event
    // loop is left with the status.
    void Quit(int status = 0);
    // The quit has begun.
    bool quitting() const { return quitting_; }
    // The last window has closed while work the program started goes on
    // (a run window following its run, a decoder, the mover, a tool): the
    // program ends by itself once that work is over.
    bool endingWhenIdle() const;
    // Runs the event loop and returns the program's exit status. A quit
    // asked for before the loop ran (from a start-up message box's own
    // loop) ends the program here, without waiting for another request.
    int exec();
    // Ends the program through Quit when its last window closes and when
    // the desktop asks it to end (SIGTERM, SIGHUP, SIGINT), and keeps track
    // of the window to bring forward. Only the program itself installs
    // these: a test process closes windows without meaning to quit.
    void installDesktopHooks();
    void removeDesktopHooks();

private:
    App();
    void bindMenuHandlers();
    void quit();
    void routeDocument(const QString& path);
    void quitSteps();
    void endWork();
    void stopDecoders();
    void closeAllWindows();
    void quitIfNoWindow();
    bool workGoing() const;
    void windowEvent(QWidget* window, int type);
    void bringToFront();
    bool createDatabaseFile(const QString& path);
    bool startFailed_ = false;
    bool quitting_ = false;
    bool windowCheckDue_ = false;
    bool exitAsked_ = false;
    int exitStatus_ = 0;
    QPointer<QTimer> idleCheck_;
    QPointer<QWidget> lastFront_;
    QPointer<QObject> hooks_;
    QPointer<platform::SingleInstance> handOvers_;
};
