#pragma once
#include "platform/SingleWindow.h"
#include "postprocess/ToolProblem.h"

// The notice shown when the unrar tool cannot be found.
class RarProblemMac : public ToolProblem, public platform::SingleWindow<RarProblemMac> {
    Q_OBJECT
public:
    RarProblemMac();
};
