#pragma once

namespace Code {

// Reads the known extensions of the FileTypes table into Code::Types.
void LoadTypes();

}  // namespace Code
