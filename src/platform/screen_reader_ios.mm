#include "platform/screen_reader.h"

#import <UIKit/UIKit.h>

namespace platform {

void announceToScreenReader(const QString& text) {
    // VoiceOver queues it behind what it is saying; without VoiceOver running it is ignored.
    UIAccessibilityPostNotification(UIAccessibilityAnnouncementNotification, text.toNSString());
}

} // namespace platform
