#pragma once
// Name tests of post-processing; letter case is ignored.

#include <QString>

namespace PostProcessNames {

// The first volume of a RAR archive: "...part1.rar", "...part01.rar",
// "...part001.rar", or a ".rar" name without ".part" in it.
bool IsFirstVolume(const QString& name);

// Any PAR file: a name ending in ".par" or in "par2" (recovery volumes too).
bool IsParFile(const QString& name);

}  // namespace PostProcessNames
