#pragma once
#include <QString>

// Carry a queued file's new name into the job tables and into the lists of
// the job windows that are open (never opening one). Main thread only.
namespace Code {

void UpdateParJobFiles(const QString& oldName, const QString& newName);
void UpdateRarJobFiles(const QString& oldName, const QString& newName);
// Also renames a move job whose own name is the old name; the window's
// list of files follows, its list of jobs does not.
void UpdateMoveJobFiles(const QString& oldName, const QString& newName);

}  // namespace Code
