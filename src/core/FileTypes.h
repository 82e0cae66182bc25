#pragma once

namespace Code {

// Rebuilds Code::Types from the FileTypes table: every Ext as stored, in
// table order, with the entries holding "**" moved behind the others.
// Clears NeedToLoadTypes once the database has opened; leaves both alone
// when it cannot be opened. An empty table asks the user to add a type.
void LoadTypes();

}  // namespace Code
