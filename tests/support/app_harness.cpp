#include "app_harness.h"

#include "kit/accessibility.h"
#include "kit/icon_font.h"
#include "kit/text_scale.h"
#include "narvex_app.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlExtensionPlugin>
#include <QTest>

Q_IMPORT_QML_PLUGIN(NarvexPlugin)
Q_IMPORT_QML_PLUGIN(Narvex_KitPlugin)

namespace {
QPointingDevice* touchScreen() {
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

QQuickItem* findVisible(QQuickItem* root, const QString& name) {
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* hit = findVisible(child, name))
            return hit;
    }
    return nullptr;
}
} // namespace

AppHarness::AppHarness() {
    _engine.addImportPath(QStringLiteral("qrc:/"));
}

AppHarness::~AppHarness() = default;

bool AppHarness::load() {
    kit::registerIconFont();
    kit::registerTextScale();
    _engine.load(QUrl(QStringLiteral("qrc:/Narvex/Main.qml")));
    if (_engine.rootObjects().isEmpty())
        return false;
    kit::installAccessibility();
    _window = qobject_cast<QQuickWindow*>(_engine.rootObjects().constFirst());
    // Not waiting here: the first frames belong to the test (the progress page shows then).
    return _window != nullptr;
}

NarvexAppState* AppHarness::app() const {
    return _window ? _window->findChild<NarvexAppState*>() : nullptr;
}

QQuickItem* AppHarness::find(const QString& objectName) const {
    if (!_window)
        return nullptr;
    // Popups live in the window's overlay, which is a child of the content item's parent.
    return findVisible(_window->contentItem()->parentItem() ? _window->contentItem()->parentItem()
                                                            : _window->contentItem(),
                       objectName);
}

QQuickItem* AppHarness::currentPage() const {
    QQuickItem* stack = find(QStringLiteral("navigation"));
    return stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
}

QString AppHarness::currentPageName() const {
    QQuickItem* page = currentPage();
    return page ? page->objectName() : QString();
}

void AppHarness::tap(QQuickItem* item) {
    if (!item) {
        QTest::qFail("no such item to tap", __FILE__, __LINE__);
        return;
    }
    tapAt(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
}

void AppHarness::tapAt(QPointF scenePoint) {
    if (!QTest::qWaitForWindowExposed(_window))
        qWarning("the window is not exposed; the tap may miss");
    if (_pointer == Pointer::Touch) {
        QTest::touchEvent(_window, touchScreen()).press(0, scenePoint.toPoint(), _window);
        QTest::touchEvent(_window, touchScreen()).release(0, scenePoint.toPoint(), _window);
    } else {
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, scenePoint.toPoint());
    }
}

void AppHarness::drag(QPoint from, QPoint to, int steps, int stepMs, int holdMs) {
    const auto at = [&](int i) { return from + (to - from) * i / steps; };
    if (_pointer == Pointer::Touch) {
        QTest::touchEvent(_window, touchScreen()).press(0, from, _window);
        for (int i = 1; i <= steps; ++i) {
            QTest::qWait(stepMs);
            QTest::touchEvent(_window, touchScreen()).move(0, at(i), _window);
        }
        QTest::qWait(holdMs > 0 ? holdMs : stepMs);
        QTest::touchEvent(_window, touchScreen()).release(0, to, _window);
        return;
    }
    QTest::mousePress(_window, Qt::LeftButton, {}, from);
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(_window, at(i), stepMs);
    QTest::mouseRelease(_window, Qt::LeftButton, {}, to, holdMs > 0 ? holdMs : stepMs);
}

void AppHarness::type(QQuickItem* field, const QString& text) {
    tap(field);
    if (!field)
        return;
    field->forceActiveFocus();
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Press, _window, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, _window, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

void AppHarness::pressEnter(QQuickItem* field) {
    if (!field) {
        QTest::qFail("no such field", __FILE__, __LINE__);
        return;
    }
    field->forceActiveFocus();
    QTest::keyClick(_window, Qt::Key_Return);
}

bool AppHarness::waitForPage(const QString& objectName, int timeoutMs) {
    return QTest::qWaitFor([&] { return currentPageName() == objectName; }, timeoutMs);
}

bool AppHarness::openCodeForm(const QString& email) {
    if (!load() || !waitForPage(QStringLiteral("loginPage")))
        return false;
    tap(find(QStringLiteral("tab_otp")));
    if (!waitForItem(QStringLiteral("otpField")))
        return false;
    type(find(QStringLiteral("emailField")), email);
    return true;
}

bool AppHarness::waitForPushed(const QString& objectName, int timeoutMs) {
    if (!waitForPage(objectName, timeoutMs))
        return false;
    // The slide has ended when the page below is hidden: only the top page shows.
    return QTest::qWaitFor(
        [&] {
            QQuickItem* stack = _window->findChild<QQuickItem*>(QStringLiteral("navigation"));
            if (!stack)
                return false;
            int shown = 0;
            for (QQuickItem* child : stack->childItems()) {
                if (child->isVisible() && child->inherits("QQuickFocusScope") &&
                    !child->objectName().isEmpty())
                    ++shown;
            }
            return shown == 1 && currentPage()->x() == 0;
        },
        timeoutMs);
}

bool AppHarness::waitForItem(const QString& objectName, int timeoutMs) {
    return QTest::qWaitFor([&] { return find(objectName) != nullptr; }, timeoutMs);
}

void AppHarness::setDarkPalette(bool dark) {
    QPalette palette;
    if (dark) {
        palette.setColor(QPalette::Window, QColor(0x11, 0x11, 0x11));
        palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    } else {
        palette.setColor(QPalette::Window, QColor(0xf5, 0xf5, 0xf5));
        palette.setColor(QPalette::WindowText, QColor(0x11, 0x11, 0x11));
    }
    QGuiApplication::setPalette(palette);
}
