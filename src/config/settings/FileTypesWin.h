#pragma once
#include "platform/SingleWindow.h"
#include "platform/Window.h"

class FileTypesWin : public platform::Window, public platform::SingleWindow<FileTypesWin> {
    Q_OBJECT
public:
    FileTypesWin();
};
