#pragma once
#include "db/Database.h"
#include "platform/SingleWindow.h"
#include "platform/Window.h"

class QCheckBox;
class QLabel;
class QPushButton;

// Advice on what to do with extracted files, shown after an extraction
// until the user ticks "Don't show this any more." and closes it.
class AfterRAR : public platform::Window, public platform::SingleWindow<AfterRAR> {
    Q_OBJECT
public:
    AfterRAR();

    QLabel* StaticText1;
    QPushButton* pbGo;
    QCheckBox* boxShow;
    db::Database db;

    void Event_Open();
    void AdjustForMac();
    void pbGo_Action();
    void Event_Close();

protected:
    void closeEvent(QCloseEvent* event) override;
};
