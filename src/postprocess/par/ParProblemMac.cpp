/*
 * Passes the tool name, window name and two fixed numbers to ToolProblem.
 */
#include "postprocess/par/ParProblemMac.h"

ParProblemMac::ParProblemMac() : ToolProblem(QStringLiteral("par2"), QStringLiteral("PAR"), 52, 28) {}
