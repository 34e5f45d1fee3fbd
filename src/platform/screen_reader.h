#pragma once

#include <QString>

namespace platform {

// Has the system's screen reader speak `text` without moving its focus, where the platform
// offers that as a service of its own: iOS (VoiceOver's announcement notification). Built only
// there (screen_reader_ios.mm); elsewhere the kit speaks through the accessibility tree
// (kit/announcer.h), and main installs this only on iOS.
void announceToScreenReader(const QString& text);

} // namespace platform
