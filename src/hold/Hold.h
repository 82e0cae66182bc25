#pragma once
#include "platform/SingleWindow.h"

#include <QWidget>

class Hold : public QWidget, public platform::SingleWindow<Hold> {
    Q_OBJECT
public:
    Hold();

};
