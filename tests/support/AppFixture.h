#pragma once
#include "support/Recorders.h"

#include <QString>

// Runs start-up as the application does at launch, with the recorders
// cleared first; returns the database path.
QString startApp();
// Where the application keeps its folder in this test process.
QString appFolder();
