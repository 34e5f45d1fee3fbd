#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace kit {

// True while a modal popup covers `item`: the item lies outside the popup layer and the layer
// holds a backdrop.
bool coveredByModal(const QQuickItem* item);

} // namespace kit

// Lets the kit's controls ask whether a modal popup covers them. Qt 6.4 hands a press to the
// pointer handlers of every item under the pointer, those under a modal popup's backdrop too;
// a covered control must not answer it.
class Modality : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE bool covers(QQuickItem* item) const;
};
