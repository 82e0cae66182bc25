#pragma once
#include "db/Database.h"
#include "platform/SingleWindow.h"
#include "platform/Window.h"

class EditFieldMenu;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// Gives one queued file a new target name.
class AdjustFilename : public platform::Window, public platform::SingleWindow<AdjustFilename> {
    Q_OBJECT
public:
    AdjustFilename();

    // Fills the dialog from the queued file with that NZBFiles ID.
    void Init(const QString& ID);
    void pbChange_Action();
    void Event_Open();
    void AdjustForMac();

    QString NZBFilesID;
    db::Database db;

    QLabel* StaticText1;
    QPlainTextEdit* efSubject;
    QLabel* StaticText2;
    QLabel* stFilename;
    QLabel* StaticText3;
    QPlainTextEdit* efNewFilename;
    QPushButton* pbChange;

    // Cut, Copy and Paste on the two text areas.
    EditFieldMenu* fieldMenu;

protected:
    void bodyResized(const QSize& size) override;

private:
    void changeFilename();
};
