#pragma once
#include "db/Database.h"
#include "platform/SingleWindow.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// Gives one queued file a new target name.
class AdjustFilename : public QWidget, public platform::SingleWindow<AdjustFilename> {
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

protected:
    void resizeEvent(QResizeEvent* event) override;
};
