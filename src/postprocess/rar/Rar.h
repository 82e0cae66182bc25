#pragma once
#include "platform/SingleWindow.h"

#include <QWidget>

class Rar : public QWidget, public platform::SingleWindow<Rar> {
    Q_OBJECT
public:
    Rar();

};
