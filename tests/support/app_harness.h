#pragma once

#include <QMetaType>
#include <QPointF>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <memory>

#include "narvex_app.h"

// The real root view, loaded offscreen as the app loads it. Tests find items by objectName,
// tap and type as a person would, and wait for states.
class AppHarness {
public:
    AppHarness();
    ~AppHarness();

    bool load();
    QQuickWindow* window() const { return m_window; }
    NarvexAppState* app() const { return m_window ? m_app.get() : nullptr; }
    QQmlEngine* engine() { return &m_engine; }

    // The first visible item with this objectName, or nullptr.
    QQuickItem* find(const QString& objectName) const;
    // The page at the top of the navigation.
    QQuickItem* currentPage() const;
    QString currentPageName() const;

    // What taps and drags arrive as: mouse events, or touches from a touch screen (Qt Quick's
    // handlers see those as touches, not as mouse events made from them).
    enum class Pointer { Mouse, Touch };
    void setPointer(Pointer pointer) { m_pointer = pointer; }

    void tap(QQuickItem* item);
    void tapAt(QPointF scenePoint);
    // A drag in `steps` moves `stepMs` apart, held still `holdMs` before letting go.
    void drag(QPoint from, QPoint to, int steps, int stepMs, int holdMs = 0);
    void type(QQuickItem* field, const QString& text);
    void pressEnter(QQuickItem* field);
    bool waitForPage(const QString& objectName, int timeoutMs = 10000);
    bool waitForItem(const QString& objectName, int timeoutMs = 10000);
    // Loads the app, waits for the login screen and opens its e-mail code form with `email`
    // typed; false when any step does not happen.
    bool openCodeForm(const QString& email);
    // Loads the app, waits for the login screen and submits its password form.
    bool submitPasswordForm(const QString& email, const QString& password);
    // The page is on top and its slide in has ended (the page below it is hidden).
    bool waitForPushed(const QString& objectName, int timeoutMs = 10000);

    // Switches the system palette as the platform does when the user changes the theme.
    static void setDarkPalette(bool dark);

private:
    // The root state outlives the engine, and the engine the view that uses its services.
    std::unique_ptr<NarvexAppState> m_app;
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_view;
    QQuickWindow* m_window = nullptr;
    Pointer m_pointer = Pointer::Mouse;
};

Q_DECLARE_METATYPE(AppHarness::Pointer)
