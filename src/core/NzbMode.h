#pragma once
#include <QString>

namespace Code {

// Enters NZB mode: the download, queue and decoder windows, then the
// notices the settings and data ask for.
void ExitWelcomeMode();
// Files directly in a folder and their total size.
void CountFiles(const QString& folder, qint64& count, double& bytes);

}  // namespace Code
