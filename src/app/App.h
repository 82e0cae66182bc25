#pragma once
#include <QObject>
#include <QString>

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
    void LoadSettings();
    void OpenDecoders();
    void ReOpenDecoders();
    void CheckDecoders();
    void mNewDecoder_Action();
    void mDeleteDecoder_Action();
    void mGetMessage_Action();
    void mRepairDB_Action();
    void Event_OpenDocument(const QString& path);

    // Start-up failed in a way that leaves nothing to work with.
    bool startFailed() const { return startFailed_; }

private:
    App();
    void bindMenuHandlers();
    void quit();
    bool createDatabaseFile(const QString& path);
    bool startFailed_ = false;
};
