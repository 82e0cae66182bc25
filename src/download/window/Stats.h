#pragma once
#include "platform/SingleWindow.h"

#include <QWidget>

class Stats : public QWidget, public platform::SingleWindow<Stats> {
    Q_OBJECT
public:
    Stats();
    ~Stats() override;

};
