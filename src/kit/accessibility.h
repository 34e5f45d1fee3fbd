#pragma once

namespace kit {

// Lets screen readers hear what the eye sees of the kit's controls, which Qt 6.4 leaves out for
// plain items: a disabled control is announced as disabled (not "enabled, sensitive") and cannot
// be pressed, a busy one as busy, and while a modal dialog is open nothing under it is showing
// or pressable. Call it once the first window exists: Qt Quick installs its own factory with the
// first window, and the factory installed last is asked first.
void installAccessibility();

} // namespace kit
