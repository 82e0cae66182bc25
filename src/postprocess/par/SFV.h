#pragma once
#include "platform/SingleWindow.h"

#include <QWidget>

class SFV : public QWidget, public platform::SingleWindow<SFV> {
    Q_OBJECT
public:
    SFV();

};
