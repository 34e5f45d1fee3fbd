#pragma once

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodQueryEvent>
#include <QSize>
#include <QtGui/private/qinputmethod_p.h>
#include <QtGui/qpa/qplatforminputcontext.h>

// The on-screen keyboard as a phone shows it: it comes up when a text field takes the focus and
// goes down when the focus leaves text, covering `height` pixels at the bottom of a window of
// size `window`. It stands in for the platform's input method while it lives, through the hook
// Qt's own tests use.
class FakeKeyboard : public QPlatformInputContext {
public:
    FakeKeyboard(QSize window, int height) : m_window(window), m_height(height) {
        QInputMethodPrivate::get(QGuiApplication::inputMethod())->testContext = this;
        m_focus = QObject::connect(qApp, &QGuiApplication::focusObjectChanged, qApp,
                                   [this](QObject* object) {
                                       if (acceptsText(object))
                                           showInputPanel();
                                       else
                                           hideInputPanel();
                                   });
    }
    ~FakeKeyboard() override {
        QObject::disconnect(m_focus);
        QInputMethodPrivate::get(QGuiApplication::inputMethod())->testContext = nullptr;
    }

    bool isValid() const override { return true; }
    bool isInputPanelVisible() const override { return m_shown; }
    // In window coordinates, as the platforms give it.
    QRectF keyboardRect() const override {
        return m_shown ? QRectF(0, m_window.height() - m_height, m_window.width(), m_height)
                       : QRectF();
    }
    void showInputPanel() override { setShown(true); }
    void hideInputPanel() override { setShown(false); }

private:
    static bool acceptsText(QObject* object) {
        if (!object)
            return false;
        QInputMethodQueryEvent query(Qt::ImEnabled);
        QCoreApplication::sendEvent(object, &query);
        return query.value(Qt::ImEnabled).toBool();
    }
    void setShown(bool shown) {
        if (m_shown == shown)
            return;
        m_shown = shown;
        emitInputPanelVisibleChanged();
        emitKeyboardRectChanged();
    }

    QSize m_window;
    int m_height;
    bool m_shown = false;
    QMetaObject::Connection m_focus;
};
