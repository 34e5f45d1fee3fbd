// The screens as a phone user meets them, through the real views offscreen: the status circle's
// colours, going back by swipe and by key, address badges in centred rows, the keyboard on rows
// and badges, toasts above a dialog, and what a screen reader is told of disabled, busy and
// covered controls.
#include "app_harness.h"
#include "await.h"
#include "fake_agent_core.h"
#include "fixed_interfaces.h"
#include "fixture_server.h"
#include "loopback_console.h"
#include "narvex_app.h"
#include "platform/integrations.h"
#include "platform/network_interfaces.h"
#include "recording_opener.h"
#include "temp_store.h"
#include "test_integrations.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>
#include <cmath>

using testing_support::await;

namespace {

// How far a pixel has moved from the background towards a colour: 0 is the background, 1 the
// colour, measured on the channel where the two differ most.
double tintFraction(QColor pixel, QColor background, QColor colour) {
    const int channels[3][3] = {{pixel.red(), background.red(), colour.red()},
                                {pixel.green(), background.green(), colour.green()},
                                {pixel.blue(), background.blue(), colour.blue()}};
    int best = 0;
    for (int i = 1; i < 3; ++i) {
        if (std::abs(channels[i][2] - channels[i][1]) >
            std::abs(channels[best][2] - channels[best][1]))
            best = i;
    }
    return double(channels[best][0] - channels[best][1]) / (channels[best][2] - channels[best][1]);
}

bool near(QColor a, QColor b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The control that has the focus, named by the nearest item with a name (a field's focus sits
// on the text input inside it).
QString objectNameOf(QQuickItem* item) {
    for (; item; item = item->parentItem()) {
        if (!item->objectName().isEmpty())
            return item->objectName();
    }
    return QStringLiteral("<none>");
}

// A horizontal drag across the middle of the window, as a finger makes it.
void drag(AppHarness& harness, int fromX, int toX, int steps, int stepMs, int holdMs = 0) {
    const int y = harness.window()->height() / 2;
    harness.drag(QPoint(fromX, y), QPoint(toX, y), steps, stepMs, holdMs);
}

// Every pointer test runs with the mouse and with a finger on a touch screen, with the same
// results.
void addPointerColumn() {
    QTest::addColumn<AppHarness::Pointer>("pointer");
}
const std::pair<const char*, AppHarness::Pointer> pointers[] = {
    {"mouse", AppHarness::Pointer::Mouse}, {"touch", AppHarness::Pointer::Touch}};

QAccessible::State accessibleState(QQuickItem* item) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
    return iface ? iface->state() : QAccessible::State();
}

} // namespace

class TestViews : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void statusCircle_data();
    void statusCircle();
    void goingBack_data();
    void goingBack();
    void escapeWithADialogOpenClosesOnlyTheDialog();
    void pressesUnderADialogReachNothing_data();
    void pressesUnderADialogReachNothing();
    void addressRowsAreCentred_data();
    void addressRowsAreCentred();
    void tabFollowsReadingOrderAndKeysPress();
    void toastStandsAboveTheDialogBackdrop();
    void screenReaderHearsDisabledBusyAndModal();

private:
    bool openHome(AppHarness& harness);
    bool openSettings(AppHarness& harness);
    bool openUpdateDialogOverSettings(AppHarness& harness);
    void serveVersion(const QByteArray& text) {
        m_console->on("GET", "/update/VERSION", FixtureServer::response(200, "text/plain", text));
    }

    std::unique_ptr<TempStore> m_store;
    std::unique_ptr<FixtureServer> m_console;
};

void TestViews::init() {
    FakeAgentCore::get().reset();
    m_store = std::make_unique<TempStore>();
    m_console = startLoopbackConsole();
    useFixedAddresses({"10.0.0.2", "192.168.7.9"});
    testing_support::integrations().urlOpener = std::make_unique<RecordingOpener>();
}

void TestViews::cleanup() {
    AppHarness::setDarkPalette(false);
    testing_support::integrations().urlOpener = nullptr;
    testing_support::integrations().interfaces = nullptr;
    m_console.reset();
    m_store.reset();
}

bool TestViews::openHome(AppHarness& harness) {
    await(m_store->store().write("token", "tok"));
    return harness.load() && harness.waitForPage("homePage");
}

// Pushes the settings screen and waits until its slide has ended (the home screen hides then).
bool TestViews::openSettings(AppHarness& harness) {
    harness.tap(harness.find("settingsButton"));
    return harness.waitForPushed("configPage");
}

// Settings, then a manual check that finds a newer version: the update dialog stands over the
// settings screen.
bool TestViews::openUpdateDialogOverSettings(AppHarness& harness) {
    if (!openHome(harness) || !openSettings(harness))
        return false;
    serveVersion("9.9.9");
    harness.tap(harness.find("checkRow"));
    return harness.waitForItem("laterButton") && harness.waitForItem("downloadButton");
}

void TestViews::statusCircle_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("state"); // 0 not running, 1 connecting, 2 connected
    for (const bool dark : {false, true}) {
        const char* theme = dark ? "dark" : "light";
        QTest::addRow("%s, not connected", theme) << dark << 0;
        QTest::addRow("%s, connecting", theme) << dark << 1;
        QTest::addRow("%s, connected", theme) << dark << 2;
    }
}

void TestViews::statusCircle() {
    QFETCH(bool, dark);
    QFETCH(int, state);
    AppHarness::setDarkPalette(dark);
    const QColor background = dark ? QColor("#020817") : QColor("#FFFFFF");
    const QColor muted = dark ? QColor("#1E293B") : QColor("#F1F5F9");
    const QColor grey = dark ? QColor("#94A3B8") : QColor("#64748B");
    const QColor status = state == 2 ? QColor("#22C55E") : state == 1 ? QColor("#F59E0B") : grey;

    AppHarness harness;
    QVERIFY(openHome(harness));
    QTRY_VERIFY(!harness.app()->agentService()->config().token.isEmpty());
    if (state > 0) {
        if (state == 2)
            FakeAgentCore::get().statusAnswer = R"({"running":true,"connected":true})";
        harness.tap(harness.find("toggleButton"));
        const QString text = state == 2 ? QStringLiteral("已连接") : QStringLiteral("连接中...");
        QTRY_COMPARE_WITH_TIMEOUT(harness.find("statusText")->property("text").toString(), text,
                                  5000);
    }

    QQuickItem* circle = harness.find("statusCircle");
    const QRectF box = circle->mapRectToScene(QRectF(0, 0, circle->width(), circle->height()));
    const int x = int(box.center().x());
    const int top = int(std::round(box.top()));
    const auto pixel = [&](int y) { return QColor(harness.window()->grabWindow().pixel(x, y)); };
    // The status colour at a share over the page, as the eye sees it.
    const auto over = [&](double share) {
        return QColor::fromRgbF(background.redF() * (1 - share) + status.redF() * share,
                                background.greenF() * (1 - share) + status.greenF() * share,
                                background.blueF() * (1 - share) + status.blueF() * share);
    };
    // Inside the circle, clear of the icon, and the glow just outside it: the 400 ms change has
    // to run out first.
    const QColor inside = state == 0 ? muted : over(0.1);
    // The border is 2 pixels wide and its edges are smoothed: its strongest pixel is the colour.
    const auto borderOf = [&](const QImage& frame) {
        double strongest = 0;
        for (int y = top - 1; y <= top + 3; ++y)
            strongest =
                std::max(strongest, tintFraction(QColor(frame.pixel(x, y)), background, status));
        return strongest;
    };
    const auto settled = [&] {
        const QImage frame = harness.window()->grabWindow();
        const double glow = tintFraction(QColor(frame.pixel(x, top - 1)), background, status);
        return near(QColor(frame.pixel(x, top + 12)), inside) &&
               std::abs(borderOf(frame) - 0.3) < 0.04 &&
               (state == 0 ? std::abs(glow) < 0.02 : glow > 0.16 && glow < 0.22);
    };
    QTRY_VERIFY2(settled(), qPrintable(pixel(top + 12).name() + " vs " + inside.name() + ", glow " +
                                       pixel(top - 1).name() + ", border " +
                                       QString::number(borderOf(harness.window()->grabWindow()))));
    const QImage frame = harness.window()->grabWindow();
    const auto at = [&](int y) {
        return tintFraction(QColor(frame.pixel(x, y)), background, status);
    };
    const double edgeGlow = at(top - 1);
    const double midGlow = at(top - 10);
    const double beyond = at(top - 26);
    if (state > 0) {
        // A soft glow: about 20% of the status colour at the edge, fading outward to nothing.
        QVERIFY2(midGlow > 0.02 && midGlow < edgeGlow - 0.05, qPrintable(QString::number(midGlow)));
    }
    QVERIFY2(std::abs(beyond) < 0.01, qPrintable(QString::number(beyond)));
    if (state > 0)
        harness.app()->agentService()->stop();
}

void TestViews::goingBack_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("back");
    addPointerColumn();
    for (const auto& [device, pointer] : pointers) {
        QTest::addRow("%s: a long swipe from the edge", device) << "long swipe" << true << pointer;
        QTest::addRow("%s: a short fling from the edge", device) << "fling" << true << pointer;
        QTest::addRow("%s: a short slow swipe springs back", device)
            << "short swipe" << false << pointer;
        QTest::addRow("%s: a swipe that starts away from the edge", device)
            << "inner swipe" << false << pointer;
        QTest::addRow("%s: the back control", device) << "back control" << true << pointer;
    }
    QTest::newRow("Escape") << "escape" << true << AppHarness::Pointer::Mouse;
    QTest::newRow("the Back key") << "back key" << true << AppHarness::Pointer::Mouse;
}

void TestViews::goingBack() {
    QFETCH(QString, how);
    QFETCH(bool, back);
    QFETCH(AppHarness::Pointer, pointer);
    AppHarness harness;
    harness.setPointer(pointer);
    QVERIFY(openHome(harness));
    QVERIFY(openSettings(harness));
    QQuickWindow* window = harness.window();
    if (how == "long swipe") {
        drag(harness, 4, 300, 15, 30);
    } else if (how == "fling") {
        // Let go at once: a pause before the release (a slow sanitizer build makes one) would
        // let the finger's speed fall and the fling read as a short swipe.
        drag(harness, 4, 110, 4, 10, 1);
    } else if (how == "short swipe") {
        drag(harness, 4, 80, 8, 80);
    } else if (how == "inner swipe") {
        drag(harness, 120, 380, 15, 30);
    } else if (how == "escape") {
        QTest::keyClick(window, Qt::Key_Escape);
    } else if (how == "back key") {
        QTest::keyClick(window, Qt::Key_Back);
    } else {
        harness.tap(harness.find("backButton"));
    }
    if (back) {
        QVERIFY(harness.waitForPage("homePage"));
        QTRY_VERIFY(!harness.find("configPage"));
    } else {
        // The page settles back in place and the one below hides again.
        QQuickItem* page = harness.find("configPage");
        QVERIFY(page);
        QTRY_COMPARE(page->x(), 0.0);
        QTRY_VERIFY(!harness.find("homePage"));
        QCOMPARE(harness.currentPageName(), QStringLiteral("configPage"));
    }
}

void TestViews::pressesUnderADialogReachNothing_data() {
    QTest::addColumn<QString>("how");
    addPointerColumn();
    for (const auto& [device, pointer] : pointers) {
        QTest::addRow("%s: a dialog button over a tappable row", device) << "button" << pointer;
        QTest::addRow("%s: the backdrop over a tappable row", device) << "backdrop" << pointer;
        QTest::addRow("%s: a swipe from the edge under the dialog", device) << "swipe" << pointer;
    }
}

// Qt hands presses under a modal backdrop to the pointer handlers below it: none of the kit's
// controls and not the back swipe may act on them.
void TestViews::pressesUnderADialogReachNothing() {
    QFETCH(QString, how);
    QFETCH(AppHarness::Pointer, pointer);
    AppHarness harness;
    harness.setPointer(pointer);
    QVERIFY(openUpdateDialogOverSettings(harness));
    const size_t checks = m_console->requests().size();
    QQuickItem* page = harness.currentPage();

    if (how == "button") {
        // The download control stands over the log row.
        QQuickItem* button = harness.find("downloadButton");
        QQuickItem* row = harness.find("logRow");
        const QPointF at = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QVERIFY(row->contains(row->mapFromScene(at)));
        harness.tapAt(at);
    } else if (how == "backdrop") {
        QQuickItem* row = harness.find("checkRow");
        harness.tapAt(row->mapToScene(QPointF(row->width() / 2, row->height() / 2)));
    } else {
        drag(harness, 4, 304, 15, 30);
    }
    if (how != "swipe")
        QTRY_VERIFY(!harness.find("downloadButton"));
    QTest::qWait(300); // what is checked is that nothing follows
    QCOMPARE(harness.currentPageName(), QStringLiteral("configPage"));
    QCOMPARE(page->x(), 0.0);
    QVERIFY(!harness.find("checkSpinner"));
    QCOMPARE(m_console->requests().size(), checks);
}

void TestViews::escapeWithADialogOpenClosesOnlyTheDialog() {
    AppHarness harness;
    QVERIFY(openUpdateDialogOverSettings(harness));
    QTest::keyClick(harness.window(), Qt::Key_Escape);
    QTRY_VERIFY(!harness.find("laterButton"));
    QCOMPARE(harness.currentPageName(), QStringLiteral("configPage"));
    QTest::keyClick(harness.window(), Qt::Key_Escape);
    QVERIFY(harness.waitForPage("homePage"));
}

void TestViews::addressRowsAreCentred_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("count");
    for (const int width : {320, 390}) {
        for (int count = 1; count <= 4; ++count)
            QTest::addRow("%d wide, %d address%s", width, count, count > 1 ? "es" : "")
                << width << count;
    }
}

void TestViews::addressRowsAreCentred() {
    QFETCH(int, width);
    QFETCH(int, count);
    QStringList addresses;
    for (int i = 0; i < count; ++i)
        addresses << QStringLiteral("192.168.%1.%2").arg(100 + i).arg(200 + i);
    useFixedAddresses(addresses);
    AppHarness harness;
    QVERIFY(openHome(harness));
    harness.window()->setWidth(width);
    QVERIFY(harness.waitForItem("addressBadge" + QString::number(count - 1)));
    QQuickItem* row = harness.find("addressRow");
    QTRY_COMPARE(row->width(), harness.find("toggleButton")->parentItem()->width());

    // Badges by the line they sit on; every line centred within the row, in reading order.
    QMap<int, QList<QRectF>> lines;
    QStringList order;
    for (int i = 0; i < count; ++i) {
        QQuickItem* badge = harness.find("addressBadge" + QString::number(i));
        QTRY_VERIFY(badge->width() > 0);
        lines[int(badge->y())].append(
            QRectF(badge->x(), badge->y(), badge->width(), badge->height()));
    }
    if (width == 320 && count == 4)
        QVERIFY2(lines.size() >= 2, "four addresses do not fit one line at 320");
    // A line breaks only where the next badge would not fit.
    const QList<QList<QRectF>> byLine = lines.values();
    for (int i = 0; i + 1 < byLine.size(); ++i) {
        const qreal used = byLine[i].back().right() - byLine[i].front().left();
        QVERIFY(used + 8 + byLine[i + 1].front().width() > row->width());
    }
    for (const QList<QRectF>& line : lines) {
        const qreal left = line.front().left();
        const qreal right = row->width() - line.back().right();
        QVERIFY2(std::abs(left - right) <= 1,
                 qPrintable(QStringLiteral("%1 vs %2").arg(left).arg(right)));
        QVERIFY(left >= 0);
        for (int i = 1; i < line.size(); ++i)
            QVERIFY(line[i].left() > line[i - 1].right());
    }
    // Taller than one line when it wraps, so nothing below overlaps.
    QCOMPARE(row->height(), lines.lastKey() + lines.last().front().height());
}

void TestViews::tabFollowsReadingOrderAndKeysPress() {
    {
        // The login screen, top to bottom.
        AppHarness login;
        QVERIFY(login.load());
        QVERIFY(login.waitForPage("loginPage"));
        QTRY_VERIFY(login.find("modeToggle"));
        const QStringList order{"tab_password",  "tab_otp",      "emailField",
                                "passwordField", "submitButton", "modeToggle"};
        QStringList seen;
        for (int i = 0; i < order.size(); ++i) {
            QTest::keyClick(login.window(), Qt::Key_Tab);
            seen << objectNameOf(login.window()->activeFocusItem());
        }
        QCOMPARE(seen, order);
        // The second tab from the keyboard.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(login.window(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(objectNameOf(login.window()->activeFocusItem()), QStringLiteral("tab_otp"));
        QTest::keyClick(login.window(), Qt::Key_Space);
        QVERIFY(login.waitForItem("sendButton"));
    }
    AppHarness harness;
    QVERIFY(openHome(harness));
    QVERIFY(harness.waitForItem("addressBadge1"));
    QQuickWindow* window = harness.window();
    const QStringList home{"settingsButton", "logoutButton", "addressBadge0", "addressBadge1",
                           "toggleButton"};
    QStringList seen;
    for (int i = 0; i < home.size(); ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        seen << objectNameOf(window->activeFocusItem());
    }
    QCOMPARE(seen, home);

    // A badge presses from the keyboard: back to the second address and Space.
    QTest::keyClick(window, Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(objectNameOf(window->activeFocusItem()), QStringLiteral("addressBadge1"));
    QTest::keyClick(window, Qt::Key_Space);
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("192.168.7.9"));

    // On the settings screen the rows take the keyboard in reading order, and Enter presses.
    // The screen opens with the focus on its first control.
    QVERIFY(openSettings(harness));
    QTRY_COMPARE(objectNameOf(window->activeFocusItem()), QStringLiteral("backButton"));
    seen = QStringList{objectNameOf(window->activeFocusItem())};
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        seen << objectNameOf(window->activeFocusItem());
    }
    QCOMPARE(seen, (QStringList{"backButton", "checkRow", "websiteRow"}));
    QTest::keyClick(window, Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(objectNameOf(window->activeFocusItem()), QStringLiteral("checkRow"));
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_COMPARE(harness.find("toastText")->property("text").toString(),
                 QStringLiteral("已是最新版本"));
}

void TestViews::toastStandsAboveTheDialogBackdrop() {
    serveVersion("9.9.9");
    AppHarness harness;
    QVERIFY(openHome(harness));
    QVERIFY(harness.waitForItem("laterButton"));
    QVERIFY(harness.waitForItem("dialogScrim"));
    // An address copied while the dialog is open: the toast's surface shows undimmed.
    QQuickItem* badge = harness.find("addressBadge0");
    QVERIFY(badge);
    QMetaObject::invokeMethod(badge, "tapped");
    QVERIFY(harness.waitForItem("toast"));
    QQuickItem* toast = harness.find("toast");
    const QPointF corner = toast->mapToScene(QPointF(toast->width() - 6, toast->height() / 2));
    QTRY_VERIFY2(
        near(QColor(harness.window()->grabWindow().pixel(corner.toPoint())), QColor("#0F172A")),
        qPrintable(QColor(harness.window()->grabWindow().pixel(corner.toPoint())).name()));
}

void TestViews::screenReaderHearsDisabledBusyAndModal() {
    // What Qt 6.4 leaves out for plain items, checked on the interfaces a screen reader reads
    // (tests/a11y/ reads the same through the accessibility bus).
    QTcpServer silent; // accepts and never answers: whatever asks it stays busy
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    const QString hanging = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
    const auto pressable = [](QQuickItem* item) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
        return iface && iface->actionInterface() &&
               !iface->actionInterface()->actionNames().isEmpty();
    };
    {
        // The login screen: the counting-down send control and a busy submit are disabled.
        m_console->on("POST", "/api/auth/email-otp/send-verification-otp",
                      FixtureServer::json(200, "{}"));
        AppHarness harness;
        QVERIFY(harness.openCodeForm("a@b.c"));
        QQuickItem* send = harness.find("sendButton");
        QVERIFY(!accessibleState(send).disabled);
        QVERIFY(pressable(send));
        harness.tap(send);
        QTRY_COMPARE(send->property("text").toString(), QStringLiteral("60s"));
        QVERIFY(accessibleState(send).disabled);
        QVERIFY(!pressable(send));

        m_console->on("POST", "/api/auth/sign-in/email-otp", FixtureServer::never());
        harness.type(harness.find("otpField"), "123456");
        QQuickItem* submit = harness.find("otpSubmitButton");
        harness.tap(submit);
        QTRY_VERIFY(accessibleState(submit).busy);
        QVERIFY(accessibleState(submit).disabled);
        QVERIFY(!pressable(submit));
    }
    {
        // The settings screen: the check row is busy while its check runs.
        AppHarness harness;
        QVERIFY(openHome(harness));
        QVERIFY(openSettings(harness));
        testing_support::integrations().servers =
            platform::ServerUrls{m_console->baseUrl(), hanging + "/"};
        QQuickItem* row = harness.find("checkRow");
        QVERIFY(pressable(row));
        harness.tap(row);
        QTRY_VERIFY(accessibleState(row).busy);
        QVERIFY(!pressable(row));
        testing_support::integrations().servers =
            platform::ServerUrls{m_console->baseUrl(), m_console->baseUrl() + "/update/"};
    }
    {
        // An update offered at start: under the dialog nothing shows and nothing presses.
        serveVersion("9.9.9");
        AppHarness harness;
        QVERIFY(openHome(harness));
        QVERIFY(harness.waitForItem("laterButton"));
        QQuickItem* toggle = harness.find("toggleButton");
        QTRY_VERIFY(accessibleState(toggle).invisible);
        QVERIFY(accessibleState(harness.find("statusText")).invisible);
        QVERIFY(!pressable(toggle));
        QAccessible::queryAccessibleInterface(toggle)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        QVERIFY(FakeAgentCore::get().startArguments.empty());
        QQuickItem* later = harness.find("laterButton");
        QVERIFY(!accessibleState(later).invisible);
        QVERIFY(pressable(later));
        QAccessible::queryAccessibleInterface(later)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(!harness.find("laterButton"));
        QTRY_VERIFY(!accessibleState(toggle).invisible);
        QVERIFY(pressable(toggle));
    }
}

QTEST_MAIN(TestViews)
#include "test_views.moc"
