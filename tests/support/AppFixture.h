#pragma once
#include "support/Recorders.h"

#include <QString>

// Runs start-up as the application does at launch, with the recorders
// cleared first; returns the database path.
QString startApp();
// Puts the start-up state back as a new process has it, so that a test can
// start the application a second time.
void resetAppState();
// Where the application keeps its folder in this test process.
QString appFolder();
