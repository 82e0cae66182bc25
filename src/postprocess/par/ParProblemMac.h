#pragma once
#include "platform/SingleWindow.h"
#include "platform/Window.h"

class QLabel;

// The notice shown when the par2 tool cannot be found.
class ParProblemMac : public platform::Window, public platform::SingleWindow<ParProblemMac> {
    Q_OBJECT
public:
    ParProblemMac();
    QLabel* StaticText1;

protected:
    void bodyResized(const QSize& size) override;
};
