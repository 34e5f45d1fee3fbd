#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The app's one road to a toast: the root owns it, each screen's state is handed it, and the
// root view shows what it tells (Main.qml).
class Notifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The app's one Notifier is owned by the root and handed to the screens")

public:
    using QObject::QObject;

    void show(const QString& text, bool error) { emit toast(text, error); }

signals:
    void toast(const QString& text, bool error);
};
