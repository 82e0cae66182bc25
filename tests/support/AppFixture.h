#pragma once
#include "support/Recorders.h"

#include <QString>

// Runs start-up as the application does at launch, with the recorders
// cleared first; returns the database path.
QString startApp();
// Lets the take-up of cut runs that a start queues for its first event pass
// run now, while nothing is on record. A test that records a run (or starts
// one) before its first event pass would otherwise have that run taken up
// as a cut one, in a hidden window of its own that races the test's windows
// for the gate and the tool's output file.
void letStartTakeUpRun();
// Puts the start-up state back as a new process has it, so that a test can
// start the application a second time.
void resetAppState();
// Deletes the PAR and RAR windows still there: a window closed during a run
// stays, hidden, until the run is over; between tests it goes, and so does
// its tool, as at the program's quit.
void endToolWindows();
// Where the application keeps its folder in this test process.
QString appFolder();
// Makes the Downloads folder in the application's folder, points the
// Downloads path at it and returns it.
QString useDownloadsFolder();
// Stores one news server that no test connects to, as a user who has set
// one up has; false when the row could not be written.
bool addIdleServer();
// How many of the application's windows are shown.
int visibleWindows();
