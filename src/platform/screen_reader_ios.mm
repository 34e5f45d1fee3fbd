#include "platform/screen_reader.h"

#import <UIKit/UIKit.h>

namespace platform {

void announceToScreenReader(const QString& text) {
    // VoiceOver queues it behind what it is saying; without VoiceOver running it is ignored.
    UIAccessibilityPostNotification(UIAccessibilityAnnouncementNotification, text.toNSString());
}

} // namespace platform

// Reduce Motion lives beside VoiceOver in UIKit's accessibility settings; the one Objective-C++
// file of the app serves both.
#include "platform/reduce_motion.h"

#include <QPointer>

namespace platform {

void followReduceMotion(QObject* context, std::function<void(bool reduced)> changed) {
    changed(UIAccessibilityIsReduceMotionEnabled());
    QPointer<QObject> guard(context);
    id observer = [[NSNotificationCenter defaultCenter]
        addObserverForName:UIAccessibilityReduceMotionStatusDidChangeNotification
                    object:nil
                     queue:[NSOperationQueue mainQueue]
                usingBlock:^(NSNotification*) {
                  if (guard)
                      changed(UIAccessibilityIsReduceMotionEnabled());
                }];
    QObject::connect(context, &QObject::destroyed,
                     [observer] { [[NSNotificationCenter defaultCenter] removeObserver:observer]; });
}

} // namespace platform
