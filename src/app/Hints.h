#pragma once
#include "platform/SingleWindow.h"
#include "platform/Window.h"

class QLabel;
class QPushButton;

// Shown when NZB downloading is asked for while no news server is set up.
class Hint1 : public platform::Window, public platform::SingleWindow<Hint1> {
    Q_OBJECT
public:
    Hint1();
    void pbContinue_Action();
    void Event_Open();
    void AdjustForMac();

    QLabel* StaticText1;
    QLabel* StaticText2;
    QPushButton* pbContinue;
};

// Shown on the first run once the queue holds files.
class Hint2 : public platform::Window, public platform::SingleWindow<Hint2> {
    Q_OBJECT
public:
    Hint2();
    QLabel* StaticText1;
};

// Shown at the Start that ends the first run.
class Hint3 : public platform::Window, public platform::SingleWindow<Hint3> {
    Q_OBJECT
public:
    Hint3();
    QLabel* StaticText1;
};
