#pragma once

#include <QObject>
#include <functional>

namespace platform {

// Follows the system's setting for less motion: `changed` hears its value once it is known and
// again whenever it changes, on the UI thread, while `context` lives. iOS: Reduce Motion, read at
// once and followed (screen_reader_ios.mm). A Linux desktop: GNOME's enable-animations, read
// once in the background where gsettings is installed and the app runs on a display (offscreen
// runs and machines without it start nothing). Where nothing can be read, `changed` is not called.
void followReduceMotion(QObject* context, std::function<void(bool reduced)> changed);

} // namespace platform
