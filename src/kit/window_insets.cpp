#include "window_insets.h"

#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QScreen>
#include <QtGui/qpa/qplatformwindow.h>
#include <algorithm>
#include <cmath>

namespace {

WindowInsets::MarginsSource& marginsSource() {
    static WindowInsets::MarginsSource source;
    return source;
}

// Qt 6.4 has no public safe area (QML's SafeArea comes with 6.9): the platform window knows it.
QMargins platformMargins(const QWindow* window) {
    const QPlatformWindow* platformWindow = window ? window->handle() : nullptr;
    return platformWindow ? platformWindow->safeAreaMargins() : QMargins();
}

} // namespace

WindowInsets::WindowInsets(QObject* parent) : QObject(parent) {
    QInputMethod* inputMethod = QGuiApplication::inputMethod();
    connect(inputMethod, &QInputMethod::keyboardRectangleChanged, this,
            &WindowInsets::updateKeyboard);
    connect(inputMethod, &QInputMethod::visibleChanged, this, &WindowInsets::updateKeyboard);
}

void WindowInsets::setMarginsSource(MarginsSource source) {
    marginsSource() = std::move(source);
}

void WindowInsets::setWindow(QWindow* window) {
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    disconnect(m_screenConnection);
    m_window = window;
    if (m_window) {
        // A resize is how a rotation reaches the window; the safe area changes with it, and
        // with the screen the window moves to.
        m_window->installEventFilter(this);
        m_screenConnection =
            connect(m_window, &QWindow::screenChanged, this, &WindowInsets::updateMargins);
    }
    emit windowChanged();
    updateMargins();
    updateKeyboard();
}

bool WindowInsets::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Expose:
        case QEvent::PlatformSurface:
        case QEvent::OrientationChange:
            updateMargins();
            updateKeyboard();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowInsets::updateMargins() {
    const MarginsSource& source = marginsSource();
    const QMargins margins = source ? source(m_window) : platformMargins(m_window);
    if (margins == m_margins)
        return;
    const int before = bottomWithKeyboard();
    m_margins = margins;
    emit marginsChanged();
    if (bottomWithKeyboard() != before)
        emit bottomWithKeyboardChanged();
}

void WindowInsets::updateKeyboard() {
    // The keyboard's rectangle is in window coordinates; what matters is how much of the window
    // it covers from the bottom edge.
    const QInputMethod* inputMethod = QGuiApplication::inputMethod();
    const QRectF rect = inputMethod->keyboardRectangle();
    int keyboard = 0;
    if (m_window && inputMethod->isVisible() && !rect.isEmpty())
        keyboard =
            std::clamp(int(std::ceil(m_window->height() - rect.top())), 0, m_window->height());
    if (keyboard == m_keyboard)
        return;
    const int before = bottomWithKeyboard();
    m_keyboard = keyboard;
    emit keyboardChanged();
    if (bottomWithKeyboard() != before)
        emit bottomWithKeyboardChanged();
}

#include "moc_window_insets.cpp"
