#pragma once
#include "platform/SingleWindow.h"
#include "postprocess/ToolProblem.h"

// The notice shown when the par2 tool cannot be found.
class ParProblemMac : public ToolProblem, public platform::SingleWindow<ParProblemMac> {
    Q_OBJECT
public:
    ParProblemMac();
};
