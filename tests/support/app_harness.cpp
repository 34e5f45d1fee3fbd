#include "app_harness.h"
#include "test_integrations.h"

#include "kit/accessibility.h"
#include "narvex_app.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlExtensionPlugin>
#include <QScreen>
#include <QTest>
#include <qpa/qwindowsysteminterface.h>

Q_IMPORT_QML_PLUGIN(NarvexPlugin)
Q_IMPORT_QML_PLUGIN(Narvex_KitPlugin)
Q_IMPORT_QML_PLUGIN(Narvex_TextScalePlugin)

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

AppHarness::AppHarness() = default;

AppHarness::~AppHarness() = default;

bool AppHarness::load() {
    m_app = std::make_unique<NarvexAppState>(testing_support::integrations());
    m_view = m_app->load(m_engine);
    m_window = m_view.get();
    if (!m_window)
        return false;
    kit::installAccessibility();
    // Not waiting here: the first frames belong to the test (the progress page shows then).
    return true;
}

QQuickItem* AppHarness::find(const QString& objectName) const {
    if (!m_window)
        return nullptr;
    // Popups live in the window's overlay, which is a child of the content item's parent.
    return findVisible(m_window->contentItem()->parentItem() ? m_window->contentItem()->parentItem()
                                                             : m_window->contentItem(),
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
    if (!QTest::qWaitForWindowExposed(m_window))
        qWarning("the window is not exposed; the tap may miss");
    if (m_pointer == Pointer::Touch) {
        QTest::touchEvent(m_window, touchScreen()).press(0, scenePoint.toPoint(), m_window);
        QTest::touchEvent(m_window, touchScreen()).release(0, scenePoint.toPoint(), m_window);
    } else {
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, scenePoint.toPoint());
    }
}

void AppHarness::drag(QPoint from, QPoint to, int steps, int stepMs, int holdMs) {
    const auto at = [&](int i) { return from + (to - from) * i / steps; };
    if (m_pointer == Pointer::Touch) {
        // The touches carry timestamps of their own that advance by the pauses between them, as
        // QTest's mouse events do: Qt reads a finger's speed from the timestamps, and with the
        // clock's time a loaded machine (the sanitizer suite) turned a fling into a slow swipe.
        static ulong clock = 1000000;
        const auto touch = [&](QEventPoint::State state, QPoint scenePoint, int afterMs) {
            clock += ulong(afterMs);
            QWindowSystemInterface::TouchPoint point;
            point.state = state;
            point.pressure = state == QEventPoint::State::Released ? 0 : 1;
            const QPointF global = m_window->mapToGlobal(QPointF(scenePoint));
            point.area = QRectF(global - QPointF(1, 1), QSizeF(2, 2));
            const QRectF screen = m_window->screen()->geometry();
            point.normalPosition = QPointF((global.x() - screen.x()) / screen.width(),
                                           (global.y() - screen.y()) / screen.height());
            QWindowSystemInterface::handleTouchEvent<QWindowSystemInterface::SynchronousDelivery>(
                m_window, clock, touchScreen(), {point});
        };
        touch(QEventPoint::State::Pressed, from, 0);
        for (int i = 1; i <= steps; ++i) {
            QTest::qWait(stepMs);
            touch(QEventPoint::State::Updated, at(i), stepMs);
        }
        const int holdFor = holdMs > 0 ? holdMs : stepMs;
        QTest::qWait(holdFor);
        touch(QEventPoint::State::Released, to, holdFor);
        return;
    }
    QTest::mousePress(m_window, Qt::LeftButton, {}, from);
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(m_window, at(i), stepMs);
    QTest::mouseRelease(m_window, Qt::LeftButton, {}, to, holdMs > 0 ? holdMs : stepMs);
}

void AppHarness::type(QQuickItem* field, const QString& text) {
    tap(field);
    if (!field)
        return;
    field->forceActiveFocus();
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Press, m_window, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, m_window, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

void AppHarness::pressEnter(QQuickItem* field) {
    if (!field) {
        QTest::qFail("no such field", __FILE__, __LINE__);
        return;
    }
    field->forceActiveFocus();
    QTest::keyClick(m_window, Qt::Key_Return);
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

bool AppHarness::submitPasswordForm(const QString& email, const QString& password) {
    if (!load() || !waitForPage(QStringLiteral("loginPage")))
        return false;
    type(find(QStringLiteral("emailField")), email);
    type(find(QStringLiteral("passwordField")), password);
    pressEnter(find(QStringLiteral("passwordField")));
    return true;
}

bool AppHarness::waitForPushed(const QString& objectName, int timeoutMs) {
    if (!waitForPage(objectName, timeoutMs))
        return false;
    // The slide has ended when the page below is hidden: only the top page shows.
    return QTest::qWaitFor(
        [&] {
            QQuickItem* stack = m_window->findChild<QQuickItem*>(QStringLiteral("navigation"));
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
