#pragma once

namespace kit {

// Registers the bundled icon font (family "Narvex Icons", the name Theme.qml draws icons with).
// Call it once the application object exists and before the first window is created: a font
// added while a window exists makes that window lay out every one of its texts again.
void registerIconFont();

} // namespace kit
