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
// - a platform that speaks announcements itself (iOS) gives its native announcer to the
//   constructor, and that is all;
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
    Q_PROPERTY(QString text READ text NOTIFY announced FINAL)
    // The item in the window that speaks (kit/Announcement.qml sets itself).
    Q_PROPERTY(QQuickItem* speaker READ speaker WRITE setSpeaker NOTIFY speakerChanged FINAL)

public:
    using Native = std::function<void(const QString&)>;

    // One announcer per engine, a child of it: whoever makes the engine may make it first with
    // the platform's native announcer (an empty one takes the kit's own way); otherwise the
    // engine's first announcement makes one that takes the kit's own way.
    //
    // No default arguments: Qt 6.4 would rather construct a singleton than call create(), and
    // the engine would hold two.
    Announcer(Native native, QQmlEngine* engine);
    // The engine's announcer, made as above when it has none.
    static Announcer* of(QQmlEngine* engine);
    static Announcer* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    Q_INVOKABLE void announce(const QString& text);

    QString text() const { return m_text; }
    QQuickItem* speaker() const { return m_speaker; }
    void setSpeaker(QQuickItem* speaker);

signals:
    void announced();
    void speakerChanged();

private:
    const Native m_native;
    QString m_text;
    QPointer<QQuickItem> m_speaker;
};
