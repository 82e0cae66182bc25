#pragma once
#include "platform/SingleWindow.h"

#include <QWidget>

class Par : public QWidget, public platform::SingleWindow<Par> {
    Q_OBJECT
public:
    Par();

};
