#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace kit {

// Lets screen readers hear what the eye sees of the kit's controls, which Qt 6.4 leaves out for
// plain items: a disabled control is announced as disabled (not "enabled, sensitive") and cannot
// be pressed, a busy one as busy, and while a modal dialog is open nothing under it is showing
// or pressable. Call it once the first window exists: Qt Quick installs its own factory with the
// first window, and the factory installed last is asked first.
void installAccessibility();

} // namespace kit

// What the kit's popups tell screen readers of their frames. Qt Quick Templates (6.4) give a
// popup's frame an accessible interface of their own (QAccessibleQuickPage, from a factory
// installed when the Templates load, before the frame exists), announced as a dialog: a toast
// or a dialog whose content the kit names would be read inside a second, nameless dialog.
class KitAccessibility : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    // The popup frame that holds `content` reads as a grouping: the content says what it is.
    Q_INVOKABLE void groupFrameOf(QQuickItem* content) const;
    // Tells screen readers which items of `item`'s window show now that a modal dialog opened
    // or closed. Qt sends nothing for the items the dialog covered (their state is the kit's):
    // a screen reader keeps them as it last read them, and after the dialog closed they stayed
    // "not showing" for Orca (its flat review skipped home's title, state and server).
    Q_INVOKABLE void coverChanged(QQuickItem* item) const;
};
