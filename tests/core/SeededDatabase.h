#pragma once
#include <QString>

// Creates a database with the application's tables and seed rows in the
// test's home folder and points Code::fGlobalDB at it; returns its path.
QString makeSeededDatabase();
