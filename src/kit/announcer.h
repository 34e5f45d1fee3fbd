#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

// Has the screen reader speak a text without moving its focus: a change the user did not cause
// by moving the focus (the connection state, a refusal, a toast) is otherwise silent, since Qt
// tells only the focused control's changes.
//
// How it is spoken depends on the platform:
// - a platform that speaks announcements itself (iOS) is given as the native announcer by the
//   composition root, and that is all;
// - Qt 6.8 and later: the speaker item's Accessible.announce();
// - Qt 6.4 on Linux: the speaker item (kit/Announcement.qml) shows a notification that appears
//   with the text. A bare QAccessible::Alert event reaches no screen reader there (the AT-SPI
//   bridge of Qt 6.4 forwards no such event), and Orca 43 speaks an item that appears only when
//   it is a notification or a tooltip (an alert that appears it receives and does not speak).
//   Remove this branch with the oldest Qt below 6.8.
class Announcer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // What the speaker shows and says; `announced` comes with every announcement, the same text
    // twice included.
    Q_PROPERTY(QString text READ text NOTIFY announced)
    // The item in the window that speaks (kit/Announcement.qml sets itself).
    Q_PROPERTY(QQuickItem* speaker READ speaker WRITE setSpeaker NOTIFY speakerChanged)

public:
    using Native = std::function<void(const QString&)>;

    static Announcer* instance();
    static Announcer* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);
    // Called once, before the first announcement, where the platform speaks for itself.
    static void setNative(Native native);

    Q_INVOKABLE void announce(const QString& text);

    QString text() const { return m_text; }
    QQuickItem* speaker() const { return m_speaker; }
    void setSpeaker(QQuickItem* speaker);

signals:
    void announced();
    void speakerChanged();

private:
    // Not default-constructible from outside: Qt 6.4 would rather construct a singleton than
    // call create(), and the process would hold two (an inherited constructor stays public).
    Announcer() = default;

    QString m_text;
    QPointer<QQuickItem> m_speaker;
};
