#pragma once
#include "platform/SingleWindow.h"

#include <QWidget>

class QLabel;
class QPushButton;

// Shown after an import that had to give temporary names to posts whose
// subject held no file name; opens the list of those subjects.
class FilenameProblem : public QWidget, public platform::SingleWindow<FilenameProblem> {
    Q_OBJECT
public:
    FilenameProblem();

    void pbOpen_Action();
    void pbMoreInfo_Action();
    void Event_Deactivate();
    void Event_Activate();
    void Event_Open();

    QLabel* StaticText1;
    QPushButton* pbMoreInfo;
    QPushButton* pbOpen;

protected:
    void changeEvent(QEvent* event) override;
};
