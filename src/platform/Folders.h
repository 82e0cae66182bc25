#pragma once
#include <QString>

namespace platform::Folders {

// The per-user data folder (normally ~/.local/share); empty when the
// platform gives none.
QString applicationSupport();

// An external tool found on PATH; when absent, a path that does not exist,
// so that the caller's missing-tool notice appears.
QString tool(const QString& name);

// The folder that stands for "the Applications folder": where tools are
// looked for. Empty when PATH gives nothing.
QString applications();

}  // namespace platform::Folders
