#pragma once
#include "platform/SingleWindow.h"
#include "platform/Window.h"

class Settings : public platform::Window, public platform::SingleWindow<Settings> {
    Q_OBJECT
public:
    Settings();
};
