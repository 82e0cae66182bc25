#pragma once
#include "platform/DropControls.h"
#include "db/Database.h"
#include "platform/SingleWindow.h"
#include "platform/Window.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// "Setup News Servers": the list of news servers at the left, the editor
// of the selected one at the right. The only writer of the Servers table.
class Servers : public platform::Window, public platform::SingleWindow<Servers> {
    Q_OBJECT
public:
    Servers();

    // The host a new server carries until the user enters the real one.
    static const QString PlaceholderHost;
    // The list's hidden cell that holds each row's ID as decimal text.
    static constexpr int IdColumn = 1;

    // List and editor.
    void ServersList_Change();
    void LoadServers();
    void LoadRecord();
    void efName_TextChange() { recordChanged(); }
    void efURL_TextChange() { recordChanged(); }
    void efUserName_TextChange() { recordChanged(); }
    void efPassword_TextChange() { recordChanged(); }
    void efConnections_TextChange() { recordChanged(); }
    void efPort_TextChange() { recordChanged(); }
    void boxActive_Action() { recordChanged(); }
    void boxSetGroup_Action() { recordChanged(); }
    void pmSSL_Change() { recordChanged(); }
    bool efName_ContextualMenuAction(const QString& item);
    bool efURL_ContextualMenuAction(const QString& item);
    bool efUserName_ContextualMenuAction(const QString& item);
    bool efPassword_ContextualMenuAction(const QString& item);
    bool efConnections_ContextualMenuAction(const QString& item);
    bool efPort_ContextualMenuAction(const QString& item);

    // Buttons and timer.
    void pbDelete_Action();
    void pbMakeNewServer_Action();
    void pbHelp_Action();
    void pbCancel_Action();
    void pbSaveChanges_Action();
    void pbServerOffer_Action();
    void pbSecurityOffer_Action();
    void FirstRunTimer_Action();

    // Window events.
    void Event_Open();
    bool Event_ConstructContextualMenu(QMenu* menu);
    void AdjustForMac();

    // The selected row, or none; a row's ID text.
    QTreeWidgetItem* selectedRow() const;
    static QString rowIdText(const QTreeWidgetItem* row);

    QTreeWidget* ServersList;
    QLineEdit* efName;
    QLineEdit* efURL;
    QLineEdit* efUserName;
    QLineEdit* efPassword;
    QLineEdit* efConnections;
    QLineEdit* efPort;
    QComboBox* pmSSL;
    QCheckBox* boxActive;
    QCheckBox* boxSetGroup;
    QPushButton* pbDelete;
    QPushButton* pbMakeNewServer;
    QPushButton* pbHelp;
    QPushButton* pbCancel;
    QPushButton* pbSaveChanges;
    QPushButton* pbServerOffer;
    QPushButton* pbSecurityOffer;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* StaticText4;
    QLabel* StaticText5;
    QLabel* StaticText6;
    QFrame* Separator1;
    QFrame* Separator2;
    QLabel* StaticText1;
    QLabel* StaticText3;
    QLabel* StaticText11;
    QLabel* StaticText31;
    QTimer* FirstRunTimer;

    db::Database db;
    bool TextLoading = false;

protected:
    void Event_Activate() override { refreshDownloader(); }
    void Event_Deactivate() override { refreshDownloader(); }
    void bodyResized(const QSize& size) override { layout_.apply(size); }
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void recordChanged();
    void refreshDownloader();
    void setEditorsEnabled(bool enabled);
    void showEditMenu(QLineEdit* field, const QPoint& where, bool (Servers::*action)(const QString&));

    platform::EdgeLocks layout_;
};
