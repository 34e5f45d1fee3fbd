#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace kit {

// True while a modal popup covers `item`: the item lies outside the popup layer and the layer
// holds a backdrop.
bool coveredByModal(const QQuickItem* item);

} // namespace kit

// Lets the kit's controls ask whether a modal popup covers them.
//
// Works around a Qt Quick behaviour seen in Qt 6.4.2: a press inside a modal Popup's backdrop is
// still delivered to the pointer handlers (TapHandler, DragHandler) of the items under it, so a
// control under an open dialog would press, and the back swipe would start. No Qt bug report was
// found for it, and no later release is known to change it. Remove this class and its two
// callers (Clickable.qml, PageStack.qml) once TestViews::pressesUnderADialogReachNothing passes
// without them on the oldest Qt the app is built with. The list of workarounds:
// docs/architecture.md.
class Modality : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE bool covers(QQuickItem* item) const;
};
