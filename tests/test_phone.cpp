// The screens on a small phone as its user has set it up: larger text, the on-screen keyboard,
// a notch and a home indicator. Real views offscreen; the keyboard is a stand-in for the
// platform's input method, the safe area a stand-in for the platform window's margins.
#include "app_harness.h"
#include "await.h"
#include "fake_agent_core.h"
#include "fake_keyboard.h"
#include "fixed_interfaces.h"
#include "fixture_server.h"
#include "kit/font_weights.h"
#include "kit/line_balance.h"
#include "kit/motion.h"
#include "kit/window_insets.h"
#include "loopback_console.h"
#include "narvex_app.h"
#include "platform/integrations.h"
#include "platform/network_interfaces.h"
#include "temp_store.h"
#include "test_integrations.h"

#include <QAccessible>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QInputMethod>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <QtQuick/private/qquickitem_p.h>
#include <algorithm>
#include <cmath>

using testing_support::await;

namespace {

constexpr int phoneWidth = 320;
constexpr int phoneHeight = 568;

QRectF sceneRect(const QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

bool isControl(const QQuickItem* item) {
    // The kit's tappable controls and its text fields.
    return item->metaObject()->indexOfProperty("focusFromPointer") >= 0 ||
           item->metaObject()->indexOfProperty("submitButton") >= 0;
}

bool shownToTheEye(const QQuickItem* item) {
    return item->isVisible() && item->opacity() > 0 && !QQuickItemPrivate::get(item)->culled &&
           item->width() > 0 && item->height() > 0;
}

// Controls (whole) and the texts that stand outside any control, on the page and in popups.
void collect(QQuickItem* item, QList<QQuickItem*>& controls, QList<QQuickItem*>& texts) {
    if (!shownToTheEye(item))
        return;
    if (isControl(item)) {
        controls.append(item);
        return;
    }
    if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty()) {
        texts.append(item);
        return;
    }
    for (QQuickItem* child : item->childItems())
        collect(child, controls, texts);
}

void collectTexts(QQuickItem* item, QList<QQuickItem*>& texts) {
    if (!shownToTheEye(item))
        return;
    if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty())
        texts.append(item);
    for (QQuickItem* child : item->childItems())
        collectTexts(child, texts);
}

QQuickItem* flickableAround(QQuickItem* item) {
    for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
        if (p->inherits("QQuickFlickable"))
            return p;
    }
    return nullptr;
}

// The window's root: the pages and the popup layer.
QQuickItem* rootOf(QQuickWindow* window) {
    QQuickItem* content = window->contentItem();
    return content->parentItem() ? content->parentItem() : content;
}

QString describe(const QQuickItem* item) {
    QString name = item->objectName();
    if (name.isEmpty())
        name = item->property("text").toString().left(20);
    if (name.isEmpty())
        name = item->property("placeholderText").toString();
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(item->metaObject()->className()), name);
}

QRectF visiblePart(const QQuickItem* item);

// Everything a user must see on the current screen is whole and apart: no two controls or
// texts overlap where they show (a row scrolled under a list's clipped edge is not on screen), a
// text neither runs out of its control nor is cut unless it elides on purpose, and every one lies
// inside the window or inside what its screen scrolls to.
QStringList layoutFaults(QQuickWindow* window) {
    QList<QQuickItem*> controls, texts;
    collect(rootOf(window), controls, texts);
    QStringList faults;
    QList<QQuickItem*> all = controls + texts;
    for (int i = 0; i < all.size(); ++i) {
        const QRectF a = sceneRect(all[i]);
        for (int j = i + 1; j < all.size(); ++j) {
            const QRectF overlap = visiblePart(all[i]).intersected(visiblePart(all[j]));
            if (overlap.width() > 0.5 && overlap.height() > 0.5)
                faults << describe(all[i]) + " overlaps " + describe(all[j]);
        }
        // Inside the window across; down, inside the window or the scrolled content.
        if (a.left() < -0.5 || a.right() > window->width() + 0.5)
            faults << describe(all[i]) + " runs off the side";
        QQuickItem* flick = flickableAround(all[i]);
        if (flick && flick->inherits("QQuickItemView")) {
            // A list's rows: the list builds and scrolls them itself.
        } else if (flick) {
            auto* content = flick->property("contentItem").value<QQuickItem*>();
            const QRectF inContent =
                all[i]->mapRectToItem(content, QRectF(0, 0, all[i]->width(), all[i]->height()));
            const qreal end = flick->property("contentHeight").toReal() +
                              flick->property("bottomMargin").toReal();
            if (inContent.top() < -flick->property("topMargin").toReal() - 0.5 ||
                inContent.bottom() > end + 0.5)
                faults << describe(all[i]) + " lies beyond what its screen scrolls to";
        } else if (a.top() < -0.5 || a.bottom() > window->height() + 0.5) {
            faults << describe(all[i]) + " lies outside the window";
        }
    }
    for (QQuickItem* control : controls) {
        QList<QQuickItem*> inner;
        collectTexts(control, inner);
        const QRectF box = sceneRect(control).adjusted(-1, -1, 1, 1);
        for (QQuickItem* text : inner) {
            if (!box.contains(sceneRect(text)))
                faults << describe(text) + " runs out of " + describe(control);
        }
        texts += inner;
    }
    for (QQuickItem* text : texts) {
        if (text->property("truncated").toBool() && text->property("elide").toInt() == 0)
            faults << describe(text) + " is cut";
    }
    return faults;
}

// Scrolls the screen's scrolling body as far as it goes, to its start or to its end.
void scrollToEdge(QQuickItem* item, bool end) {
    QQuickItem* flick = flickableAround(item);
    if (!flick)
        return;
    const qreal top = -flick->property("topMargin").toReal();
    const qreal bottom = flick->property("contentHeight").toReal() +
                         flick->property("bottomMargin").toReal() - flick->height();
    flick->setProperty("contentY", end ? std::max(top, bottom) : top);
}

// Scrolls the screen's scrolling body so that `item` is in view (as a finger would).
void scrollTo(QQuickItem* item) {
    QQuickItem* flick = flickableAround(item);
    if (!flick)
        return;
    auto* content = flick->property("contentItem").value<QQuickItem*>();
    const QRectF r = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
    const qreal room = flick->height();
    qreal y = flick->property("contentY").toReal();
    if (r.bottom() > y + room)
        y = r.bottom() - room;
    if (r.top() < y)
        y = r.top();
    flick->setProperty("contentY", y);
}

// The item of that name at or under `item`, in a view built without the app harness.
QQuickItem* findNamed(QQuickItem* item, QLatin1String name) {
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* hit = findNamed(child, name))
            return hit;
    }
    return nullptr;
}

// The part of the window an item shows in: its rectangle clipped by every clipping ancestor.
QRectF visiblePart(const QQuickItem* item) {
    QRectF r = sceneRect(item);
    for (const QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
        if (p->clip())
            r = r.intersected(sceneRect(p));
    }
    return r;
}

} // namespace

class TestPhone : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void textFollowsTheSystemSize_data();
    void textFollowsTheSystemSize();
    void theNamedFacesAreDrawn();
    void weightsAskTheFaceDrawn_data();
    void weightsAskTheFaceDrawn();
    void largeTextOnASmallPhone_data();
    void largeTextOnASmallPhone();
    void homeControlInViewAtEveryTextSize_data();
    void homeControlInViewAtEveryTextSize();
    void tabLabelsStayWhole_data();
    void tabLabelsStayWhole();
    void anErrorScrollsIntoView();
    void tabScrollsTheFocusIntoView();
    void focusStaysInViewAsContentArrivesAbove();
    void longAddressNeverRunsUnderTheIcon();
    void keyboardLeavesFieldAndSubmitInView_data();
    void keyboardLeavesFieldAndSubmitInView();
    void safeAreaKeepsControlsInside_data();
    void safeAreaKeepsControlsInside();
    void safeAreaFollowsRotation();
    void touchTargets_data();
    void touchTargets();
    void homeControlInViewOnItsSide_data();
    void homeControlInViewOnItsSide();
    void loginFirstFieldInViewOnItsSide_data();
    void loginFirstFieldInViewOnItsSide();
    void loginFocusedFieldInViewOnItsSide_data();
    void loginFocusedFieldInViewOnItsSide();
    void returnInTheEmailMovesOn_data();
    void returnInTheEmailMovesOn();
    void balancedLines_data();
    void balancedLines();
    void noLoneCharacterAtLargeText_data();
    void noLoneCharacterAtLargeText();
    void placeholdersFit_data();
    void placeholdersFit();
    void reducedMotion_data();
    void reducedMotion();

private:
    void serveSite() {
        m_console->on(
            "GET", "/api/system/config/site",
            FixtureServer::json(
                200, QStringLiteral(
                         R"({"SITE_NAME":"Narvex 企业网络接入控制台（华东二区）",)"
                         R"("NOTICE":"系统将于本周六 02:00 至 04:00 维护，期间可能无法登录。",)"
                         R"("ALLOW_REGISTER":true})")
                         .toUtf8()));
    }
    bool openLogin(AppHarness& harness) {
        if (!harness.load())
            return false;
        harness.window()->resize(phoneWidth, phoneHeight);
        return harness.waitForPage("loginPage") && harness.waitForItem("noticeBox");
    }
    bool openHome(AppHarness& harness) {
        await(m_store->store().write("token", "tok"));
        if (!harness.load())
            return false;
        harness.window()->resize(phoneWidth, phoneHeight);
        return harness.waitForPage("homePage");
    }

    std::unique_ptr<TempStore> m_store;
    std::unique_ptr<FixtureServer> m_console;
    QFont m_font;
};

void TestPhone::init() {
    FakeAgentCore::get().reset();
    m_font = QGuiApplication::font();
    m_store = std::make_unique<TempStore>();
    m_console = startLoopbackConsole();
    serveSite();
    useFixedAddresses({"192.168.100.200", "10.200.30.41", "172.16.254.199", "192.0.2.10"});
}

void TestPhone::cleanup() {
    qunsetenv("NARVEX_TEXT_SCALE");
    qunsetenv("NARVEX_REDUCE_MOTION");
    Motion::setSystemReduced(false);
    QGuiApplication::setFont(m_font);
    WindowInsets::setMarginsSource({});
    testing_support::integrations().interfaces = nullptr;
    m_console.reset();
    m_store.reset();
}

void TestPhone::textFollowsTheSystemSize_data() {
    QTest::addColumn<QString>("override");
    QTest::addColumn<qreal>("systemScale"); // the system's text size, against its default
    QTest::addColumn<qreal>("expected");
    QTest::newRow("the system's size, unchanged") << "" << 1.0 << 1.0;
    QTest::newRow("the system's size, larger") << "" << 1.5 << 1.5;
    QTest::newRow("the system's size, past the largest") << "" << 3.0 << 2.0;
    QTest::newRow("the system's size, past the smallest") << "" << 0.5 << 0.8;
    QTest::newRow("the variable, inside the range") << "1.25" << 1.5 << 1.25;
    QTest::newRow("the variable, past the largest") << "4" << 1.0 << 2.0;
    QTest::newRow("the variable, not a number") << "big" << 1.5 << 1.5;
}

// The theme's type grows with the system's text size while the app runs (the platform tells of
// a change by changing the application's font), unless NARVEX_TEXT_SCALE fixes it.
void TestPhone::textFollowsTheSystemSize() {
    QFETCH(QString, override);
    QFETCH(qreal, systemScale);
    QFETCH(qreal, expected);
    if (!override.isEmpty())
        qputenv("NARVEX_TEXT_SCALE", override.toUtf8());
    AppHarness harness;
    QVERIFY(openLogin(harness));
    QQuickItem* title = harness.find("siteTitle");
    QQuickItem* subtitle = harness.find("siteSubtitle");
    QFont font = QGuiApplication::font();
    font.setPointSizeF(font.pointSizeF() * systemScale);
    QGuiApplication::setFont(font);
    const int size = int(std::round(24 * expected));
    QTRY_COMPARE(title->property("font").value<QFont>().pixelSize(), size);
    QCOMPARE(subtitle->property("font").value<QFont>().pixelSize(), int(std::round(14 * expected)));
    // Fields grow with their text and stay at least a finger's size.
    QCOMPARE(harness.find("emailField")->height(),
             qreal(std::max(44, int(std::round(2 * std::round(14 * expected))))));
}

void TestPhone::weightsAskTheFaceDrawn_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("weight");
    const QStringList families{"Noto Sans CJK SC", "Noto Sans Mono CJK SC", "DejaVu Sans",
                               "No Such Family"};
    for (const QString& family : families) {
        for (const int weight : {QFont::Light, QFont::Normal, QFont::Medium, QFont::DemiBold,
                                 QFont::Bold, QFont::Black}) {
            QTest::addRow("%s, %d", qPrintable(family), weight) << family << weight;
        }
    }
}

// The weight the theme asks for draws what the designed weight draws, glyph for glyph, and is
// the weight of a face the family has (so that text of that weight shares its font engine) or
// the designed weight itself.
void TestPhone::weightsAskTheFaceDrawn() {
    QFETCH(QString, family);
    QFETCH(int, weight);
    const int drawn = FontWeights().drawn(family, weight);
    QFont designed(family);
    designed.setPixelSize(28);
    designed.setWeight(QFont::Weight(weight));
    QFont asked = designed;
    asked.setWeight(QFont::Weight(drawn));
    const QRawFont designedFace = QRawFont::fromFont(designed);
    const QRawFont askedFace = QRawFont::fromFont(asked);
    QVERIFY(designedFace.isValid() && askedFace.isValid());
    QCOMPARE(askedFace.familyName(), designedFace.familyName());
    QCOMPARE(askedFace.styleName(), designedFace.styleName());
    for (const QChar c : QStringLiteral("控W")) {
        const quint32 designedGlyph = designedFace.glyphIndexesForString(c).value(0);
        const quint32 askedGlyph = askedFace.glyphIndexesForString(c).value(0);
        QCOMPARE(askedGlyph, designedGlyph);
        QCOMPARE(askedFace.alphaMapForGlyph(askedGlyph),
                 designedFace.alphaMapForGlyph(designedGlyph));
    }
    QList<int> faces;
    for (const QString& style : QFontDatabase::styles(family))
        faces << QFontDatabase::weight(family, style);
    QVERIFY2(drawn == weight || faces.contains(drawn),
             qPrintable(QStringLiteral("asks %1, which no face has").arg(drawn)));
    // The case the theme asks it for: a family in Regular and Bold only (Debian's Noto Sans CJK)
    // has its medium text asked as Regular, which shares the Regular text's font engine.
    std::sort(faces.begin(), faces.end());
    if (faces == QList<int>{QFont::Normal, QFont::Bold} && weight == QFont::Medium)
        QCOMPARE(drawn, int(QFont::Normal));
}

// The text (an address badge's too) and the fixed-width text of the log are drawn in the faces
// the theme names, whatever else the machine has installed; under the test's own font file (the
// second run of these tests), in the DejaVu faces that stand in for them.
void TestPhone::theNamedFacesAreDrawn() {
    const bool dejavu = qEnvironmentVariable("NARVEX_TEST_FACES") == QLatin1String("dejavu");
    AppHarness harness;
    QVERIFY(openHome(harness));
    QVERIFY(harness.waitForItem("addressBadge0"));
    QQuickItem* status = harness.find("statusText");
    QList<QQuickItem*> texts;
    collectTexts(harness.find("addressBadge0"), texts);
    const auto address = std::find_if(texts.begin(), texts.end(), [](const QQuickItem* text) {
        return text->property("text").toString() == QLatin1String("192.168.100.200");
    });
    QVERIFY(address != texts.end());
    // The log's lines, in the monospaced face.
    FakeAgentCore::get().queuedLogs = {"08:20:01.000 INFO  check-in succeeded: connected"};
    AgentService::TestSeam::pollLogs(*harness.app()->agentService());
    QMetaObject::invokeMethod(harness.find("settingsButton"), "clicked");
    QVERIFY(harness.waitForPushed("configPage"));
    QMetaObject::invokeMethod(harness.find("logRow"), "clicked");
    QVERIFY(harness.waitForPushed("logPage"));
    QVERIFY(harness.waitForItem("logLine0"));
    const QString face =
        dejavu ? QStringLiteral("DejaVu Sans") : QStringLiteral("Noto Sans CJK SC");
    for (QQuickItem* item : {status, *address}) {
        const QFont font = item->property("font").value<QFont>();
        QCOMPARE(font.family(), QStringLiteral("Noto Sans CJK SC"));
        QCOMPARE(QFontInfo(font).family(), face);
    }
    const QFont mono = harness.find("logLine0")->property("font").value<QFont>();
    QCOMPARE(mono.family(), QStringLiteral("Noto Sans Mono CJK SC"));
    QCOMPARE(QFontInfo(mono).family(),
             dejavu ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("Noto Sans Mono CJK SC"));
}

void TestPhone::largeTextOnASmallPhone_data() {
    QTest::addColumn<QString>("screen");
    QTest::newRow("login, registration, with an error") << "register";
    QTest::newRow("login, password") << "password";
    QTest::newRow("login, e-mail code") << "code";
    QTest::newRow("home, four addresses") << "home";
    QTest::newRow("settings") << "settings";
    QTest::newRow("log") << "log";
}

// At twice the text size on the smallest phone, every screen is whole: nothing overlaps, nothing
// is cut that does not elide on purpose, and everything is in the window or scrolls into it.
void TestPhone::largeTextOnASmallPhone() {
    QFETCH(QString, screen);
    qputenv("NARVEX_TEXT_SCALE", "2");
    AppHarness harness;
    if (screen == "register" || screen == "password" || screen == "code") {
        QVERIFY(openLogin(harness));
        if (screen == "register") {
            QMetaObject::invokeMethod(harness.find("modeToggle"), "clicked");
            QVERIFY(harness.waitForItem("nameField"));
            QMetaObject::invokeMethod(harness.find("submitButton"), "clicked");
            QVERIFY(harness.waitForItem("errorBox"));
        } else if (screen == "code") {
            QMetaObject::invokeMethod(harness.find("tab_otp"), "clicked");
            QVERIFY(harness.waitForItem("otpField"));
        }
    } else {
        QVERIFY(openHome(harness));
        QVERIFY(harness.waitForItem("addressBadge3"));
        if (screen == "settings" || screen == "log") {
            QMetaObject::invokeMethod(harness.find("settingsButton"), "clicked");
            QVERIFY(harness.waitForPushed("configPage"));
        }
        if (screen == "log") {
            FakeAgentCore::get().queuedLogs = {
                "08:20:01.000 INFO  check-in succeeded: connected",
                "08:20:02.000 WARN  route 10.8.0.0/16 via 192.0.2.10 replaced: the peer announced "
                "a shorter path through 198.51.100.7"};
            AgentService::TestSeam::pollLogs(*harness.app()->agentService());
            QMetaObject::invokeMethod(harness.find("logRow"), "clicked");
            QVERIFY(harness.waitForPushed("logPage"));
            QVERIFY(harness.waitForItem("logLine1"));
        }
    }
    QTest::qWait(50); // one more layout pass after the last change
    QTRY_VERIFY2(layoutFaults(harness.window()).isEmpty(),
                 qPrintable(layoutFaults(harness.window()).join("\n")));

    // Every control can be reached: Tab brings each into view, whole.
    QQuickWindow* window = harness.window();
    QList<QQuickItem*> controls, texts;
    collect(rootOf(window), controls, texts);
    QSet<QQuickItem*> reached;
    for (int i = 0; i < controls.size() + 2; ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem* focus = window->activeFocusItem();
        for (QQuickItem* p = focus; p; p = p->parentItem()) {
            if (isControl(p)) {
                QTRY_VERIFY2(window->contentItem()
                                     ->mapRectToScene(QRectF(0, 0, phoneWidth, phoneHeight))
                                     .contains(visiblePart(p).adjusted(1, 1, -1, -1)) &&
                                 visiblePart(p).height() >= p->height() - 1,
                             qPrintable(describe(p) + " is not in view when focused"));
                reached.insert(p);
                break;
            }
        }
    }
    for (QQuickItem* control : controls) {
        if (control->activeFocusOnTab() && control->isEnabled())
            QVERIFY2(reached.contains(control), qPrintable(describe(control) + " never focused"));
    }
}

void TestPhone::homeControlInViewAtEveryTextSize_data() {
    QTest::addColumn<QString>("scale");
    for (const char* scale : {"0.8", "1", "1.25", "1.5", "1.75", "2"})
        QTest::newRow(scale) << QString::fromLatin1(scale);
}

// The home screen is for its start/stop control: on the smallest phone with three addresses, at
// every text size, it is whole in view without a scroll. Where the room runs short the status
// circle gives way first, down to its floor; only then do the badges scroll, in a strip of their
// own.
void TestPhone::homeControlInViewAtEveryTextSize() {
    QFETCH(QString, scale);
    qputenv("NARVEX_TEXT_SCALE", scale.toLatin1());
    useFixedAddresses({"192.168.100.200", "10.200.30.41", "172.16.254.199"});
    AppHarness harness;
    QVERIFY(openHome(harness));
    QVERIFY(harness.waitForItem("addressBadge2"));
    QTest::qWait(50); // one more layout pass after the last change
    QQuickItem* toggle = harness.find("toggleButton");
    QQuickItem* circle = harness.find("statusCircle");
    QQuickItem* screen = harness.find("homeScroller");
    QQuickItem* badges = harness.find("badgeScroller");
    QVERIFY(toggle && circle && screen && badges);
    const QRectF window(0, 0, phoneWidth, phoneHeight);
    QTRY_VERIFY2(window.contains(sceneRect(toggle)) &&
                     visiblePart(toggle).height() >= toggle->height() - 0.5,
                 qPrintable(QStringLiteral("the control at %1-%2, shown %3 of %4")
                                .arg(sceneRect(toggle).top())
                                .arg(sceneRect(toggle).bottom())
                                .arg(visiblePart(toggle).height())
                                .arg(toggle->height())));
    // Without a scroll: the screen itself has nowhere to go.
    QCOMPARE(screen->property("contentY").toReal(), 0.0);
    QVERIFY2(screen->property("contentHeight").toReal() +
                     screen->property("bottomMargin").toReal() <=
                 screen->height() + 0.5,
             "the screen scrolls");
    const qreal floor = 88;
    QVERIFY2(circle->width() >= floor, qPrintable(QString::number(circle->width())));
    QCOMPARE(circle->height(), circle->width());
    const bool badgesScroll = badges->property("contentHeight").toReal() > badges->height() + 0.5;
    if (badgesScroll)
        QCOMPARE(circle->width(), floor);
    if (circle->width() < 144)
        QVERIFY2(!badgesScroll || circle->width() == floor, "the badges scroll before the circle "
                                                            "gave way");
    // The badges the strip hides are reached by scrolling it.
    QQuickItem* last = harness.find("addressBadge2");
    scrollToEdge(last, true);
    QTRY_VERIFY(visiblePart(last).height() >= last->height() - 0.5);
    QTRY_VERIFY2(layoutFaults(harness.window()).isEmpty(),
                 qPrintable(layoutFaults(harness.window()).join("\n")));
}

void TestPhone::tabLabelsStayWhole_data() {
    QTest::addColumn<QString>("scale");
    QTest::addColumn<int>("width");
    for (const char* scale : {"1", "1.5", "2"}) {
        QTest::addRow("%s, the login card on a 320-wide phone", scale)
            << QString::fromLatin1(scale) << 240;
        QTest::addRow("%s, narrower than any phone", scale) << QString::fromLatin1(scale) << 150;
    }
}

// A tab's label is one word: it shrinks to fit its half, or the tabs stand one above the other,
// but it is never broken into lines, cut or run past its tab.
void TestPhone::tabLabelsStayWhole() {
    QFETCH(QString, scale);
    QFETCH(int, width);
    qputenv("NARVEX_TEXT_SCALE", scale.toLatin1());
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQuick\nimport Narvex.Kit\n"
                                     "Window { width: 320; height: 320; visible: true\n"
                                     "  TwoTabs { objectName: \"tabs\"; width: %1; current: \"a\"\n"
                                     "    tabs: [{ label: \"密码登录\", value: \"a\" },"
                                     " { label: \"验证码登录\", value: \"b\" }] }\n"
                                     "}\n")
                          .arg(width)
                          .toUtf8(),
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QQuickItem* tabs = findNamed(window->contentItem(), QLatin1String("tabs"));
    QVERIFY(tabs);
    for (const char* name : {"tab_a", "tab_b"}) {
        QQuickItem* tab = findNamed(tabs, QLatin1String(name));
        QVERIFY(tab);
        QList<QQuickItem*> texts;
        collectTexts(tab, texts);
        QCOMPARE(texts.size(), 1);
        QQuickItem* label = texts.first();
        QTRY_VERIFY2(sceneRect(tab).contains(sceneRect(label)),
                     qPrintable(QStringLiteral("%1 runs out of its tab").arg(name)));
        QCOMPARE(label->property("lineCount").toInt(), 1);
        QVERIFY(!label->property("truncated").toBool());
        QVERIFY(sceneRect(tabs).contains(sceneRect(tab)));
        // Never drawn much smaller than the body size.
        const int size = label->property("font").value<QFont>().pixelSize();
        QVERIFY2(size >= int(0.7 * std::round(14 * scale.toDouble())),
                 qPrintable(QString::number(size)));
    }
}

// Pressing "注册" with the name empty on a small phone: the error box below the fold scrolls
// into view.
void TestPhone::anErrorScrollsIntoView() {
    AppHarness harness;
    QVERIFY(openLogin(harness));
    harness.tap(harness.find("modeToggle"));
    QVERIFY(harness.waitForItem("nameField"));
    QQuickItem* submit = harness.find("submitButton");
    scrollTo(submit);
    harness.tap(submit);
    QVERIFY(harness.waitForItem("errorBox"));
    QQuickItem* error = harness.find("errorBox");
    QTRY_VERIFY2(QRectF(0, 0, phoneWidth, phoneHeight).contains(visiblePart(error)) &&
                     visiblePart(error).height() >= error->height() - 1,
                 qPrintable(QStringLiteral("error at %1, shown %2 of %3")
                                .arg(sceneRect(error).top())
                                .arg(visiblePart(error).height())
                                .arg(error->height())));
}

void TestPhone::tabScrollsTheFocusIntoView() {
    qputenv("NARVEX_TEXT_SCALE", "1.5");
    AppHarness harness;
    QVERIFY(openLogin(harness));
    QQuickWindow* window = harness.window();
    // Down to the last control and back up: each one is shown whole as it takes the focus.
    for (const auto modifier : {Qt::NoModifier, Qt::ShiftModifier}) {
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(window, Qt::Key_Tab, modifier);
            QQuickItem* focus = window->activeFocusItem();
            QVERIFY(focus);
            QTRY_VERIFY2(visiblePart(focus).height() >= focus->height() - 1,
                         qPrintable(describe(focus)));
        }
    }
}

// Content that arrives above the focused control after the focus moved there (a site notice on a
// slow network) pushes it down: the view follows it, until the reader scrolls.
void TestPhone::focusStaysInViewAsContentArrivesAbove() {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Narvex.Kit\n"
                      "Window { width: 320; height: 300; visible: true\n"
                      "  ScrollPane { objectName: \"pane\"; anchors.fill: parent\n"
                      "    contentHeight: column.height\n"
                      "    Column { id: column; width: parent.width\n"
                      "      Rectangle { objectName: \"arrives\"; width: 10; height: 0 }\n"
                      "      Repeater { model: 4\n"
                      "        AppTextField { objectName: \"field\" + index; width: 260 } }\n"
                      "    }\n"
                      "  }\n"
                      "}\n",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QQuickItem* pane = findNamed(window->contentItem(), QLatin1String("pane"));
    QQuickItem* arrives = findNamed(window->contentItem(), QLatin1String("arrives"));
    QQuickItem* last = findNamed(window->contentItem(), QLatin1String("field3"));
    QVERIFY(pane && arrives && last);
    const auto shown = [&] {
        const QRectF view = pane->mapRectToScene(QRectF(0, 0, pane->width(), pane->height()));
        return view.contains(last->mapRectToScene(QRectF(0, 0, last->width(), last->height())));
    };
    last->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY(shown());
    arrives->setHeight(200);
    // The column places the field below the new content when it is next polished.
    QTRY_VERIFY(last->y() >= 200);
    QTRY_VERIFY2(shown(), "the focused field was pushed out of view");
}

void TestPhone::longAddressNeverRunsUnderTheIcon() {
    AppHarness harness;
    QVERIFY(openLogin(harness));
    QQuickItem* field = harness.find("emailField");
    harness.type(field, "a.very.long.address.for.a.phone@example-company-mail.com");
    // The text scrolled to its end: its visible part starts right of the icon.
    QQuickItem* input = harness.window()->activeFocusItem();
    QVERIFY(input && input->inherits("QQuickTextInput"));
    QQuickItem* icon = nullptr;
    for (QQuickItem* child : field->childItems()) {
        if (child->inherits("IconItem") &&
            child->property("icon").toString() == field->property("leadingIcon").toString())
            icon = child;
    }
    QVERIFY(icon);
    const QRectF shown = visiblePart(input);
    QVERIFY2(shown.left() >= sceneRect(icon).right(),
             qPrintable(QStringLiteral("text from %1, icon to %2")
                            .arg(shown.left())
                            .arg(sceneRect(icon).right())));
}

void TestPhone::keyboardLeavesFieldAndSubmitInView_data() {
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QString>("submitName");
    QTest::newRow("password sign-in: the password") << "passwordField"
                                                    << "submitButton";
    QTest::newRow("registration: the name") << "nameField"
                                            << "submitButton";
    QTest::newRow("e-mail code: the code") << "otpField"
                                           << "otpSubmitButton";
    QTest::newRow("e-mail code: the e-mail, with \"发送\"") << "emailField"
                                                            << "sendButton";
}

// A 260-pixel keyboard on a 320x568 phone: the screen makes room so that the focused field and
// the button that submits it stay above the keyboard; when it goes down, the screen returns.
void TestPhone::keyboardLeavesFieldAndSubmitInView() {
    QFETCH(QString, fieldName);
    QFETCH(QString, submitName);
    FakeKeyboard keyboard(QSize(phoneWidth, phoneHeight), 260);
    AppHarness harness;
    QVERIFY(openLogin(harness));
    if (fieldName == "nameField") {
        harness.tap(harness.find("modeToggle"));
        QVERIFY(harness.waitForItem("nameField"));
    } else if (fieldName == "otpField" || submitName == "sendButton") {
        harness.tap(harness.find("tab_otp"));
        QVERIFY(harness.waitForItem("otpField"));
    }
    QQuickItem* scroller = harness.find("loginScroller");
    QTRY_COMPARE(scroller->property("contentY").toReal(), 0.0);
    const qreal restY = scroller->property("contentY").toReal();
    const qreal restHeight = scroller->height();

    QQuickItem* field = harness.find(fieldName);
    QQuickItem* submit = harness.find(submitName);
    if (QString(QTest::currentDataTag()).endsWith("after the e-mail"))
        harness.type(harness.find("emailField"), "ada@example.com");
    harness.tap(field);
    QTRY_VERIFY(QGuiApplication::inputMethod()->isVisible());
    const qreal keyboardTop = phoneHeight - 260;
    const auto above = [&](QQuickItem* item) {
        const QRectF r = visiblePart(item);
        return r.top() >= 0 && r.bottom() <= keyboardTop + 0.5 && r.height() >= item->height() - 1;
    };
    QTRY_VERIFY2(above(field) && above(submit),
                 qPrintable(QStringLiteral("field %1-%2, submit %3-%4, keyboard from %5, "
                                           "view %6 high at %7")
                                .arg(visiblePart(field).top())
                                .arg(visiblePart(field).bottom())
                                .arg(visiblePart(submit).top())
                                .arg(visiblePart(submit).bottom())
                                .arg(keyboardTop)
                                .arg(scroller->height())
                                .arg(scroller->property("contentY").toReal())));
    // Typing goes on while the keyboard is up.
    QTest::keyClick(harness.window(), Qt::Key_X);
    QTRY_VERIFY(above(field) && above(submit));

    // The user puts the keyboard away: the screen is as it was.
    QGuiApplication::inputMethod()->hide();
    QTRY_VERIFY(!QGuiApplication::inputMethod()->isVisible());
    QTRY_COMPARE(scroller->height(), restHeight);
    QTRY_COMPARE(scroller->property("contentY").toReal(), restY);
}

void TestPhone::safeAreaKeepsControlsInside_data() {
    QTest::addColumn<QString>("screen");
    QTest::newRow("login") << "login";
    QTest::newRow("home") << "home";
    QTest::newRow("settings") << "settings";
    QTest::newRow("log") << "log";
    QTest::newRow("the update dialog") << "dialog";
    QTest::newRow("a toast") << "toast";
}

// Margins of 47 at the top (the notch) and 34 at the bottom (the home indicator): every control
// and text lies between them, once scrolled to, and the background runs to the edges.
void TestPhone::safeAreaKeepsControlsInside() {
    QFETCH(QString, screen);
    WindowInsets::setMarginsSource([](const QWindow*) { return QMargins(0, 47, 0, 34); });
    if (screen == "dialog")
        m_console->on("GET", "/update/VERSION",
                      FixtureServer::response(200, "text/plain", "9.9.9\n"));
    AppHarness harness;
    if (screen == "login") {
        QVERIFY(openLogin(harness));
    } else {
        QVERIFY(openHome(harness));
        if (screen == "dialog") {
            QVERIFY(harness.waitForItem("laterButton"));
        } else if (screen == "toast") {
            harness.tap(harness.find("addressBadge0"));
            QVERIFY(harness.waitForItem("toast"));
        } else if (screen == "settings" || screen == "log") {
            harness.tap(harness.find("settingsButton"));
            QVERIFY(harness.waitForPushed("configPage"));
            if (screen == "log") {
                harness.tap(harness.find("logRow"));
                QVERIFY(harness.waitForPushed("logPage"));
            }
        }
    }
    QQuickWindow* window = harness.window();
    QTest::qWait(50);
    const QRectF safe(0, 47, phoneWidth, phoneHeight - 47 - 34);
    QList<QQuickItem*> controls, texts;
    if (screen == "dialog" || screen == "toast") {
        QQuickItem* popup = harness.find(screen == "dialog" ? "laterButton" : "toast");
        while (popup->parentItem() && !popup->inherits("QQuickPopupItem"))
            popup = popup->parentItem();
        QTRY_VERIFY2(safe.contains(sceneRect(popup)),
                     qPrintable(QStringLiteral("%1 at %2-%3")
                                    .arg(screen)
                                    .arg(sceneRect(popup).top())
                                    .arg(sceneRect(popup).bottom())));
        collect(popup, controls, texts);
    } else {
        collect(harness.currentPage(), controls, texts);
    }
    QVERIFY(!controls.isEmpty() || !texts.isEmpty());
    // Scrolled to its start, nothing is above the safe area; to its end, nothing is below.
    for (QQuickItem* item : controls + texts) {
        if (item->objectName().startsWith(QLatin1String("logLine")))
            continue; // rows of the list: the list itself stands inside
        scrollToEdge(item, false);
        QTRY_VERIFY2(
            visiblePart(item).height() < 1 || visiblePart(item).top() >= 47 - 0.5,
            qPrintable(describe(item) + QStringLiteral(" from %1").arg(visiblePart(item).top())));
        scrollToEdge(item, true);
        QTRY_VERIFY2(
            visiblePart(item).height() < 1 || visiblePart(item).bottom() <= phoneHeight - 34 + 0.5,
            qPrintable(describe(item) + QStringLiteral(" to %1").arg(visiblePart(item).bottom())));
    }
    if (QQuickItem* list = harness.find("logList"))
        QVERIFY(safe.contains(sceneRect(list)));
    // The page's background runs under the notch and the home indicator.
    if (screen != "dialog") {
        const QImage frame = window->grabWindow();
        const QColor background = QColor(frame.pixel(phoneWidth / 2, 2));
        QCOMPARE(background, QColor("#FFFFFF"));
        QCOMPARE(QColor(frame.pixel(2, phoneHeight - 2)), QColor("#FFFFFF"));
    }
}

// Turned on its side, the phone's margins move to the sides: the controls follow.
void TestPhone::safeAreaFollowsRotation() {
    bool landscape = false;
    WindowInsets::setMarginsSource([&landscape](const QWindow*) {
        return landscape ? QMargins(47, 0, 47, 21) : QMargins(0, 47, 0, 34);
    });
    AppHarness harness;
    QVERIFY(openHome(harness));
    QQuickItem* settings = harness.find("settingsButton");
    QTRY_VERIFY(sceneRect(settings).top() >= 47);
    landscape = true;
    harness.window()->resize(phoneHeight, phoneWidth);
    QTRY_VERIFY2(sceneRect(settings).right() <= phoneHeight - 47,
                 qPrintable(QString::number(sceneRect(settings).right())));
    QTRY_VERIFY(sceneRect(settings).top() < 47);
    QQuickItem* toggle = harness.find("toggleButton");
    scrollToEdge(toggle, true);
    QTRY_VERIFY2(visiblePart(toggle).bottom() <= phoneWidth - 21,
                 qPrintable(QString::number(visiblePart(toggle).bottom())));
}

void TestPhone::touchTargets_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("properties");
    QTest::addColumn<QString>("pressed"); // the signal a tap fires, or "focus" for a field
    QTest::newRow("a button") << "AppButton"
                              << R"(text: "登录")"
                              << "clicked";
    QTest::newRow("a link") << "AppButton"
                            << R"(variant: "link"; text: "去注册")"
                            << "clicked";
    QTest::newRow("an icon button") << "IconButton"
                                    << R"(glyph: Icons.close; name: "关闭")"
                                    << "clicked";
    QTest::newRow("a row") << "TapRow"
                           << R"(width: 260; title: "检查更新"; subtitle: "1.0.0")"
                           << "clicked";
    QTest::newRow("a badge") << "Badge"
                             << R"(text: "10.0.0.2"; tappable: true)"
                             << "clicked";
    QTest::newRow("a tab")
        << "TwoTabs"
        << R"(width: 260; tabs: [{ label: "密码登录", value: "a" }, { label: "验证码登录", value: "b" }])"
        << "chosen";
    QTest::newRow("a field") << "AppTextField"
                             << R"(width: 260; placeholderText: "邮箱地址")"
                             << "focus";
}

// A finger's tap 21 pixels from a control's centre, in each direction, still reaches it: every
// control of the kit is a target of at least 44x44, at the designed text size.
void TestPhone::touchTargets() {
    QFETCH(QString, type);
    QFETCH(QString, properties);
    QFETCH(QString, pressed);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQuick\nimport Narvex.Kit\n"
                                     "Window { id: root; width: 320; height: 320; visible: true\n"
                                     "  property int hits: 0\n"
                                     "  %1 { id: control; objectName: \"control\";"
                                     " anchors.centerIn: parent; %2 }\n"
                                     "  Connections {\n"
                                     "    target: control\n"
                                     "    ignoreUnknownSignals: true\n"
                                     "    function onClicked() { root.hits++ }\n"
                                     "    function onChosen() { root.hits++ }\n"
                                     "  }\n"
                                     "}\n")
                          .arg(type, properties)
                          .toUtf8(),
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* item = root->findChild<QQuickItem*>(QStringLiteral("control"));
    QVERIFY(item);
    // A tab is half of its control: aim at the second one.
    QQuickItem* target = item;
    if (pressed == "chosen")
        target = findNamed(item, QLatin1String("tab_b"));
    QVERIFY(target);
    // One touch screen for the whole run: a device is registered with Qt for the life of the
    // process, so one per table row would pile up.
    static QPointingDevice* const finger = QTest::createTouchDevice();
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    const QList<QPointF> offsets{{0, 0}, {-21, 0}, {21, 0}, {0, -21}, {0, 21}};
    int expected = 0;
    for (const QPointF& offset : offsets) {
        const QPoint at = (centre + offset).toPoint();
        QTest::touchEvent(window, finger).press(0, at, window);
        QTest::touchEvent(window, finger).release(0, at, window);
        ++expected;
        if (pressed == "focus") {
            QTRY_VERIFY2(
                item->hasActiveFocus(),
                qPrintable(QStringLiteral("missed at %1,%2").arg(offset.x()).arg(offset.y())));
            window->contentItem()->forceActiveFocus();
        } else {
            QTRY_VERIFY2(root->property("hits").toInt() == expected,
                         qPrintable(QStringLiteral("missed at %1,%2 (%3x%4)")
                                        .arg(offset.x())
                                        .arg(offset.y())
                                        .arg(target->width())
                                        .arg(target->height())));
        }
    }
}

namespace {

// A phone on its side: the notch at one side, the home indicator below.
const QMargins kSideways(47, 0, 47, 21);

QRectF safeRect(QSize size) {
    return QRectF(kSideways.left(), kSideways.top(),
                  size.width() - kSideways.left() - kSideways.right(),
                  size.height() - kSideways.top() - kSideways.bottom());
}

void addSidewaysSizes(const QList<const char*>& scales) {
    for (const QSize size : {QSize(568, 320), QSize(844, 390)}) {
        for (const char* scale : scales)
            QTest::addRow("%dx%d, %s", size.width(), size.height(), scale)
                << size << QString::fromLatin1(scale);
    }
}

// The lines Text draws for `text` (a Label or a button's label), laid out as Qt Quick does.
QStringList drawnLines(const QQuickItem* text) {
    QString content = text->property("text").toString();
    content.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const qreal width = text->width() - text->property("leftPadding").toReal() -
                        text->property("rightPadding").toReal();
    QTextLayout layout(content, text->property("font").value<QFont>());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << content.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

void TestPhone::homeControlInViewOnItsSide_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<int>("addresses");
    for (const QSize size : {QSize(568, 320), QSize(844, 390)}) {
        for (const char* scale : {"0.8", "1", "1.25", "1.5", "1.75", "2"}) {
            for (int addresses = 1; addresses <= 3; ++addresses)
                QTest::addRow("%dx%d, %s, %d address(es)", size.width(), size.height(), scale,
                              addresses)
                    << size << QString::fromLatin1(scale) << addresses;
        }
    }
}

// Turned on its side, at every text size and with one to three addresses, the start/stop
// control is wholly in view inside the safe area without a scroll; where the badges do not all
// fit, their strip ends inside a badge and fades there, so the user sees that more lies on.
void TestPhone::homeControlInViewOnItsSide() {
    QFETCH(QSize, size);
    QFETCH(QString, scale);
    QFETCH(int, addresses);
    qputenv("NARVEX_TEXT_SCALE", scale.toLatin1());
    useFixedAddresses(
        QStringList{"192.168.100.200", "10.200.30.41", "172.16.254.199"}.mid(0, addresses));
    WindowInsets::setMarginsSource([](const QWindow*) { return kSideways; });
    AppHarness harness;
    await(m_store->store().write("token", "tok"));
    QVERIFY(harness.load());
    harness.window()->resize(size);
    QVERIFY(harness.waitForPage("homePage"));
    const QString lastName = QStringLiteral("addressBadge%1").arg(addresses - 1);
    QVERIFY(harness.waitForItem(lastName));
    QTest::qWait(50); // one more layout pass after the last change
    QQuickItem* toggle = harness.find("toggleButton");
    QQuickItem* screen = harness.find("homeScroller");
    QQuickItem* badges = harness.find("badgeScroller");
    QVERIFY(toggle && screen && badges);
    const QRectF safe = safeRect(size);
    QTRY_VERIFY2(safe.contains(sceneRect(toggle)) &&
                     visiblePart(toggle).height() >= toggle->height() - 0.5,
                 qPrintable(QStringLiteral("the control at %1,%2-%3,%4, shown %5 of %6")
                                .arg(sceneRect(toggle).left())
                                .arg(sceneRect(toggle).top())
                                .arg(sceneRect(toggle).right())
                                .arg(sceneRect(toggle).bottom())
                                .arg(visiblePart(toggle).height())
                                .arg(toggle->height())));
    QCOMPARE(screen->property("contentY").toReal(), 0.0);
    QVERIFY2(screen->property("contentHeight").toReal() +
                     screen->property("bottomMargin").toReal() <=
                 screen->height() + 0.5,
             "the screen scrolls");
    QVERIFY(harness.find("statusText"));
    QVERIFY(safe.contains(sceneRect(harness.find("statusText"))));
    const bool scrolls = badges->property("contentHeight").toReal() > badges->height() + 0.5;
    if (scrolls) {
        // The strip's lower edge cuts through a badge that shows in part, under the fade.
        QQuickItem* fade = harness.find("badgeFadeEnd");
        QVERIFY2(fade, "no fade where the badges go on");
        QStringList names{"serverBadge"};
        for (int i = 0; i < addresses; ++i)
            names << QStringLiteral("addressBadge%1").arg(i);
        bool cut = false;
        for (const QString& name : names) {
            QQuickItem* badge = harness.find(name);
            const qreal shown = badge ? visiblePart(badge).height() : 0;
            if (badge && shown > 1 && shown < badge->height() - 1 &&
                visiblePart(badge).intersects(sceneRect(fade)))
                cut = true;
        }
        QVERIFY2(cut, "the fade lies over no badge");
    }
    // The badges the strip hides are reached by scrolling it.
    QQuickItem* last = harness.find(lastName);
    scrollToEdge(last, true);
    QTRY_VERIFY(visiblePart(last).height() >= last->height() - 0.5);
    QTRY_VERIFY2(layoutFaults(harness.window()).isEmpty(),
                 qPrintable(layoutFaults(harness.window()).join("\n")));
}

void TestPhone::loginFirstFieldInViewOnItsSide_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("scale");
    addSidewaysSizes({"1", "1.5"});
}

// Turned on its side, the login screen shows where to type without a scroll: the first field
// is wholly in view inside the safe area, under the long site name and the notice.
void TestPhone::loginFirstFieldInViewOnItsSide() {
    QFETCH(QSize, size);
    QFETCH(QString, scale);
    qputenv("NARVEX_TEXT_SCALE", scale.toLatin1());
    WindowInsets::setMarginsSource([](const QWindow*) { return kSideways; });
    AppHarness harness;
    QVERIFY(harness.load());
    harness.window()->resize(size);
    QVERIFY(harness.waitForPage("loginPage") && harness.waitForItem("noticeBox"));
    QTest::qWait(50); // one more layout pass after the last change
    QQuickItem* email = harness.find("emailField");
    QQuickItem* scroller = harness.find("loginScroller");
    QCOMPARE(scroller->property("contentY").toReal(), 0.0);
    QTRY_VERIFY2(safeRect(size).contains(visiblePart(email)) &&
                     visiblePart(email).height() >= email->height() - 0.5,
                 qPrintable(QStringLiteral("the e-mail field at %1-%2, shown %3")
                                .arg(sceneRect(email).top())
                                .arg(sceneRect(email).bottom())
                                .arg(visiblePart(email).height())));
    QTRY_VERIFY2(layoutFaults(harness.window()).isEmpty(),
                 qPrintable(layoutFaults(harness.window()).join("\n")));
}

void TestPhone::loginFocusedFieldInViewOnItsSide_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("scale");
    addSidewaysSizes({"0.8", "1", "1.5", "2"});
}

// Turned on its side, at every text size, each field the focus moves to is in view with the
// button that acts on it.
void TestPhone::loginFocusedFieldInViewOnItsSide() {
    QFETCH(QSize, size);
    QFETCH(QString, scale);
    qputenv("NARVEX_TEXT_SCALE", scale.toLatin1());
    WindowInsets::setMarginsSource([](const QWindow*) { return kSideways; });
    AppHarness harness;
    QVERIFY(harness.load());
    harness.window()->resize(size);
    QVERIFY(harness.waitForPage("loginPage") && harness.waitForItem("noticeBox"));
    const QRectF safe = safeRect(size);
    const auto inView = [&](QQuickItem* item) {
        return safe.adjusted(0, -0.5, 0, 0.5).contains(visiblePart(item)) &&
               visiblePart(item).height() >= item->height() - 1;
    };
    const QList<QPair<const char*, const char*>> pairs{{"emailField", "submitButton"},
                                                       {"passwordField", "submitButton"},
                                                       {"nameField", "submitButton"},
                                                       {"emailField", "sendButton"},
                                                       {"otpField", "otpSubmitButton"}};
    for (const auto& [fieldName, buttonName] : pairs) {
        if (QLatin1String(fieldName) == QLatin1String("nameField"))
            QMetaObject::invokeMethod(harness.find("modeToggle"), "clicked");
        if (QLatin1String(buttonName) == QLatin1String("sendButton"))
            QMetaObject::invokeMethod(harness.find("tab_otp"), "clicked");
        QVERIFY(harness.waitForItem(fieldName) && harness.waitForItem(buttonName));
        QQuickItem* field = harness.find(fieldName);
        QQuickItem* button = harness.find(buttonName);
        scrollToEdge(field, QLatin1String(fieldName) == QLatin1String("emailField"));
        field->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY2(inView(field) && inView(button),
                     qPrintable(QStringLiteral("%1 %2-%3, %4 %5-%6")
                                    .arg(fieldName)
                                    .arg(visiblePart(field).top())
                                    .arg(visiblePart(field).bottom())
                                    .arg(buttonName)
                                    .arg(visiblePart(button).top())
                                    .arg(visiblePart(button).bottom())));
    }
}

void TestPhone::returnInTheEmailMovesOn_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("next");
    QTest::newRow("password sign-in") << "password"
                                      << "passwordField";
    QTest::newRow("registration") << "register"
                                  << "nameField";
    QTest::newRow("e-mail code") << "code"
                                 << "otpField";
}

// Return in the e-mail field moves the focus to the next field of the form, as iOS's "next"
// key does, and submits nothing: no request, no error; the keyboard stays up.
void TestPhone::returnInTheEmailMovesOn() {
    QFETCH(QString, form);
    QFETCH(QString, next);
    FakeKeyboard keyboard(QSize(phoneWidth, phoneHeight), 260);
    AppHarness harness;
    QVERIFY(openLogin(harness));
    if (form == "register")
        QMetaObject::invokeMethod(harness.find("modeToggle"), "clicked");
    else if (form == "code")
        QMetaObject::invokeMethod(harness.find("tab_otp"), "clicked");
    QVERIFY(harness.waitForItem(next));
    const auto requests = m_console->requests().size();
    harness.type(harness.find("emailField"), "ada@example.com");
    QTRY_VERIFY(QGuiApplication::inputMethod()->isVisible());
    QTest::keyClick(harness.window(), Qt::Key_Return);
    QQuickItem* target = harness.find(next);
    QTRY_VERIFY2(target->hasActiveFocus(),
                 qPrintable(describe(harness.window()->activeFocusItem())));
    QVERIFY(QGuiApplication::inputMethod()->isVisible());
    QCOMPARE(m_console->requests().size(), requests);
    QVERIFY(!harness.find("errorBox"));
    // The field after it is revealed as a Tab would.
    const qreal keyboardTop = phoneHeight - 260;
    QTRY_VERIFY(visiblePart(target).bottom() <= keyboardTop + 0.5 &&
                visiblePart(target).height() >= target->height() - 1);
}

void TestPhone::balancedLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("width");
    QTest::newRow("a title, one character over") << "Narvex 控制台" << 48 << 270;
    QTest::newRow("an error, one character over") << "邮箱或密码错误" << 28 << 190;
    QTest::newRow("a notice of three lines")
        << "系统将于本周六 02:00 至 04:00 维护，期间可能无法登录。" << 28 << 240;
    QTest::newRow("a link button") << "没有账户？去注册" << 28 << 210;
    QTest::newRow("one line: left as it is") << "登录以继续" << 14 << 300;
}

// The narrower width keeps the number of lines and leaves more than one character on the last.
void TestPhone::balancedLines() {
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    QFETCH(int, width);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(pixelSize);
    const LineBalance balance;
    const int before = LineBalance::lines(text, font, width);
    const qreal narrowed = balance.width(text, font, width);
    QVERIFY(narrowed <= width);
    QCOMPARE(LineBalance::lines(text, font, narrowed), before);
    if (before == 1) {
        QCOMPARE(narrowed, qreal(width));
        return;
    }
    QVERIFY2(LineBalance::lines(text, font, narrowed - 2) > before, "not the narrowest");
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    QString last;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(narrowed);
        last = text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    QVERIFY2(last.size() > 1, qPrintable(last));
}

void TestPhone::noLoneCharacterAtLargeText_data() {
    QTest::addColumn<QString>("screen");
    QTest::newRow("login, a refusal under the notice") << "error";
    QTest::newRow("login, registration") << "register";
    QTest::newRow("home") << "home";
    QTest::newRow("settings") << "settings";
}

// At twice the text size on a 320x568 phone, no title, notice, error or button leaves one
// character alone on its last line, and each text draws the lines it was balanced for.
void TestPhone::noLoneCharacterAtLargeText() {
    QFETCH(QString, screen);
    qputenv("NARVEX_TEXT_SCALE", "2");
    m_console->on(
        "GET", "/api/system/config/site",
        FixtureServer::json(
            200,
            QStringLiteral(R"({"SITE_NAME":"Narvex 控制台",)"
                           R"("NOTICE":"系统将于本周六 02:00 至 04:00 维护，期间可能无法登录。"})")
                .toUtf8()));
    m_console->on("POST", "/api/auth/sign-in/email",
                  FixtureServer::json(401, R"({"message":"邮箱或密码错误"})"));
    AppHarness harness;
    if (screen == "home" || screen == "settings") {
        QVERIFY(openHome(harness));
        if (screen == "settings") {
            QMetaObject::invokeMethod(harness.find("settingsButton"), "clicked");
            QVERIFY(harness.waitForPushed("configPage"));
        }
    } else {
        QVERIFY(openLogin(harness));
        if (screen == "error") {
            harness.type(harness.find("emailField"), "ada@example.com");
            harness.type(harness.find("passwordField"), "secret");
            QMetaObject::invokeMethod(harness.find("submitButton"), "clicked");
            QVERIFY(harness.waitForItem("errorBox"));
        } else {
            QMetaObject::invokeMethod(harness.find("modeToggle"), "clicked");
            QVERIFY(harness.waitForItem("nameField"));
        }
    }
    QTest::qWait(50); // one more layout pass after the last change
    QList<QQuickItem*> texts;
    collectTexts(harness.currentPage(), texts);
    int wrapped = 0;
    for (QQuickItem* text : texts) {
        if (text->property("wrapMode").toInt() == 0 ||
            text->property("font").value<QFont>().family() == QLatin1String("Narvex Icons"))
            continue;
        const QStringList lines = drawnLines(text);
        QCOMPARE(lines.size(), text->property("lineCount").toInt());
        if (lines.size() < 2)
            continue;
        ++wrapped;
        QVERIFY2(lines.last().size() > 1,
                 qPrintable(describe(text) + ": " + lines.join(QStringLiteral(" / "))));
    }
    if (screen == "error" || screen == "register")
        QVERIFY2(wrapped > 0, "nothing wraps: the case shows nothing");
}

void TestPhone::placeholdersFit_data() {
    QTest::addColumn<QString>("scale");
    for (const char* scale : {"0.8", "1", "1.5", "2"})
        QTest::newRow(scale) << QString::fromLatin1(scale);
}

// Every field's placeholder is whole on a 320-wide phone, drawn smaller where it must be.
void TestPhone::placeholdersFit() {
    QFETCH(QString, scale);
    qputenv("NARVEX_TEXT_SCALE", scale.toLatin1());
    AppHarness harness;
    QVERIFY(openLogin(harness));
    QMetaObject::invokeMethod(harness.find("modeToggle"), "clicked");
    QVERIFY(harness.waitForItem("nameField"));
    QStringList seen;
    for (const char* tab : {"tab_password", "tab_otp"}) {
        QMetaObject::invokeMethod(harness.find(tab), "clicked");
        QTest::qWait(50); // one more layout pass after the last change
        for (const char* name : {"emailField", "nameField", "passwordField", "otpField"}) {
            QQuickItem* field = harness.find(name);
            if (!field || !field->isVisible())
                continue;
            const QString placeholder = field->property("placeholderText").toString();
            QList<QQuickItem*> texts;
            collectTexts(field, texts);
            const auto shown = std::find_if(texts.begin(), texts.end(), [&](QQuickItem* text) {
                return text->property("text").toString() == placeholder;
            });
            QVERIFY2(shown != texts.end(), name);
            QVERIFY2(!(*shown)->property("truncated").toBool(),
                     qPrintable(placeholder + " is cut"));
            const int size = (*shown)->property("font").value<QFont>().pixelSize();
            QVERIFY(size >= int(0.7 * std::round(14 * scale.toDouble())));
            seen << placeholder;
        }
    }
    QVERIFY(seen.contains(QStringLiteral("6位验证码")));
}

void TestPhone::reducedMotion_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("reduced");
    QTest::newRow("motion as designed") << "" << false;
    QTest::newRow("reduced by the variable") << "variable" << true;
    QTest::newRow("reduced by the system's setting") << "system" << true;
    QTest::newRow("the variable holds against the system") << "variable 0" << false;
}

// Asked for less motion, nothing moves for longer than an instant: the connecting icon stands
// still while the state reads "连接中...", the status circle takes its colours at once, a
// pushed page is in place at once (it fades in), and a spinner is a still mark that screen
// readers still hear as busy. Otherwise all of them move as designed.
void TestPhone::reducedMotion() {
    QFETCH(QString, how);
    QFETCH(bool, reduced);
    if (how == "variable")
        qputenv("NARVEX_REDUCE_MOTION", "1");
    if (how == "variable 0") {
        qputenv("NARVEX_REDUCE_MOTION", "0");
        Motion::setSystemReduced(true);
    }
    AppHarness harness;
    QVERIFY(openHome(harness));
    if (how == "system")
        Motion::setSystemReduced(true); // as the platform tells of a change while the app runs
    QQuickItem* icon = harness.find("statusIcon");
    QQuickItem* turner = icon->parentItem()->parentItem();
    QVERIFY(turner->property("turning").isValid());
    QQuickItem* circle = harness.find("statusCircle");
    const QColor restFill = circle->property("fill").value<QColor>();
    QMetaObject::invokeMethod(harness.find("toggleButton"), "clicked");
    QTRY_VERIFY(harness.app()->agentService()->isRunning());
    QCOMPARE(harness.find("statusText")->property("text").toString(), QStringLiteral("连接中..."));
    // Asked in QML: Qt 6.4 gives a compiled QML function's colour to invokeMethod as black.
    QQuickItem* page = harness.find("homePage");
    const QColor target =
        QQmlExpression(qmlContext(page), page, "tint(0.1)").evaluate().value<QColor>();
    QVERIFY(target.isValid() && target != QColor(Qt::black));
    const QColor fill = circle->property("fill").value<QColor>();
    if (reduced) {
        QCOMPARE(fill, target);
        QVERIFY(!turner->property("turning").toBool());
        QCOMPARE(turner->property("running").toBool(), true);
        QCOMPARE(icon->parentItem()->rotation(), 0.0);
    } else {
        QVERIFY2(fill != target || fill == restFill, "no fade");
        QVERIFY(turner->property("turning").toBool());
        QTRY_COMPARE(circle->property("fill").value<QColor>(), target);
    }

    // A pushed page: put in place at once and faded in, or sliding in from the side.
    QMetaObject::invokeMethod(harness.find("settingsButton"), "clicked");
    QQuickItem* config = harness.currentPage();
    QCOMPARE(config->objectName(), QStringLiteral("configPage"));
    const auto checkTransition = [&](QQuickItem* top, const char* what) {
        QQuickItem* stack = harness.window()->findChild<QQuickItem*>(QStringLiteral("navigation"));
        QVERIFY(stack);
        int slides = 0, fades = 0;
        for (QObject* animator : stack->findChildren<QObject*>()) {
            const QString type = QString::fromLatin1(animator->metaObject()->className());
            if (!type.startsWith(QLatin1String("QQuickXAnimator")) &&
                !type.startsWith(QLatin1String("QQuickOpacityAnimator")))
                continue;
            if (!animator->property("running").toBool() &&
                !animator->parent()->property("running").toBool())
                continue;
            const int duration = animator->property("duration").toInt();
            const qreal from = animator->property("from").toReal();
            const qreal to = animator->property("to").toReal();
            if (type.startsWith(QLatin1String("QQuickXAnimator"))) {
                ++slides;
                // Less motion: nothing slides, whatever its way.
                if (reduced)
                    QVERIFY2(duration == 0 || from == to, what);
                else
                    QVERIFY2(duration > 0 && from != to, what);
            } else {
                ++fades;
                if (reduced) {
                    QVERIFY2(animator->property("target").value<QQuickItem*>() == top, what);
                    QVERIFY2(duration > 0 && from != to, what);
                } else {
                    QVERIFY2(duration == 0 || from == to, what);
                }
            }
        }
        QVERIFY2(slides == 2 && fades == 1, what);
    };
    checkTransition(config, "push");
    QVERIFY(harness.waitForPushed("configPage"));
    QCOMPARE(config->opacity(), 1.0);
    // Going back: the page on top fades out over the page below, in place.
    QTest::keyClick(harness.window(), Qt::Key_Escape);
    checkTransition(config, "pop");
    QVERIFY(harness.waitForPushed("homePage"));
    QCOMPARE(harness.find("homePage")->opacity(), 1.0);
    harness.app()->agentService()->stop();

    // A spinner: the settings' update check held still by a console that never answers.
    m_console->on("GET", "/update/VERSION", FixtureServer::never());
    QMetaObject::invokeMethod(harness.find("settingsButton"), "clicked");
    QVERIFY(harness.waitForPushed("configPage"));
    QMetaObject::invokeMethod(harness.find("checkRow"), "clicked");
    QQuickItem* spinner = nullptr;
    QTRY_VERIFY((spinner = [&]() -> QQuickItem* {
        for (QQuickItem* item : harness.currentPage()->findChildren<QQuickItem*>()) {
            if (item->property("turning").isValid() && item->property("stroke").isValid() &&
                item->isVisible())
                return item;
        }
        return nullptr;
    }()));
    QCOMPARE(spinner->property("turning").toBool(), !reduced);
    QQuickItem* still = nullptr;
    for (QQuickItem* item : spinner->findChildren<QQuickItem*>()) {
        if (item->objectName() == QLatin1String("stillBusyMark"))
            still = item;
    }
    QVERIFY(still);
    QCOMPARE(still->isVisible(), reduced);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(spinner);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::ProgressBar);
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(harness.find("checkRow"));
    QVERIFY(row && row->state().busy);
}

QTEST_MAIN(TestPhone)
#include "test_phone.moc"
