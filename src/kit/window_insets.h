#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>
#include <functional>

// What of the window the app cannot use for its controls: the platform's safe-area margins (a
// notch, the status bar, the home indicator; zero on a desktop) and the on-screen keyboard that
// covers its lower part. Backgrounds still run to the window's edges; controls and texts stay
// inside. The root view names its window; the margins follow a resize (rotation), a move to
// another screen and the keyboard.
class WindowInsets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QWindow* window READ window WRITE setWindow NOTIFY windowChanged FINAL)
    Q_PROPERTY(int top READ top NOTIFY marginsChanged FINAL)
    Q_PROPERTY(int left READ left NOTIFY marginsChanged FINAL)
    Q_PROPERTY(int right READ right NOTIFY marginsChanged FINAL)
    Q_PROPERTY(int bottom READ bottom NOTIFY marginsChanged FINAL)
    // How far the keyboard reaches up from the window's bottom edge; 0 while it is down.
    Q_PROPERTY(int keyboard READ keyboard NOTIFY keyboardChanged FINAL)
    // The bottom margin for controls: the keyboard's while it is up, else the safe area's.
    Q_PROPERTY(
        int bottomWithKeyboard READ bottomWithKeyboard NOTIFY bottomWithKeyboardChanged FINAL)

public:
    explicit WindowInsets(QObject* parent = nullptr);

    QWindow* window() const { return m_window; }
    void setWindow(QWindow* window);
    int top() const { return m_margins.top(); }
    int left() const { return m_margins.left(); }
    int right() const { return m_margins.right(); }
    int bottom() const { return m_margins.bottom(); }
    int keyboard() const { return m_keyboard; }
    int bottomWithKeyboard() const { return std::max(m_keyboard, m_margins.bottom()); }

    // Where the margins come from: the platform window unless a test puts its own source here
    // (an empty function restores the platform's).
    using MarginsSource = std::function<QMargins(const QWindow*)>;
    static void setMarginsSource(MarginsSource source);

signals:
    void windowChanged();
    void marginsChanged();
    void keyboardChanged();
    void bottomWithKeyboardChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateMargins();
    void updateKeyboard();

    QPointer<QWindow> m_window;
    QMargins m_margins;
    int m_keyboard = 0;
    QMetaObject::Connection m_screenConnection;
};
