#pragma once
#include "platform/SingleWindow.h"

#include <QWidget>

class Servers : public QWidget, public platform::SingleWindow<Servers> {
    Q_OBJECT
public:
    Servers();

};
