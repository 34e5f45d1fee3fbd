#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Keeps the keyboard focus (and with it a screen reader's) on something the user can see and
// use. Qt 6.4 leaves the active focus on an item that is hidden (typing goes into a hidden
// field) and hands the focus of an item that is disabled to the enclosing scope, the page, so
// the next Tab starts over at the top.
class FocusHandOff : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // `from` has been hidden or disabled while it held the focus: the focus goes to `preferred`
    // when that can take it, otherwise to the next control in the Tab order. Nothing happens when
    // the focus has already moved on to some other control.
    Q_INVOKABLE void handOn(QQuickItem* from, QQuickItem* preferred) const;

    // Makes `item` the one that takes the focus when `scope` takes it, through every focus scope
    // between them (a text field's input inside its frame), without moving the focus now.
    Q_INVOKABLE void placeWithin(QQuickItem* scope, QQuickItem* item) const;
};
