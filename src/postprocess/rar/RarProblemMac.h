#pragma once
#include "platform/SingleWindow.h"
#include "platform/Window.h"

class QLabel;

// The notice shown when the unrar tool cannot be found.
class RarProblemMac : public platform::Window, public platform::SingleWindow<RarProblemMac> {
    Q_OBJECT
public:
    RarProblemMac();
    QLabel* StaticText1;

protected:
    void bodyResized(const QSize& size) override;
};
