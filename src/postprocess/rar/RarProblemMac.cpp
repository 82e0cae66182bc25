/*
 * Builds the notice for a missing unrar tool on the shared ToolProblem window.
 */
#include "postprocess/rar/RarProblemMac.h"

RarProblemMac::RarProblemMac() : ToolProblem(QStringLiteral("unrar"), QStringLiteral("RAR"), 60, 20) {}
