// What a screen reader meets in the real views offscreen, through the same accessible interfaces
// it reads on a phone: popups that can be read as they appear, every change spoken, the focus
// where the next key or gesture expects it, and nothing read that is not there.
// (tests/a11y/ walks the same through the accessibility bus.)
#include "app_harness.h"
#include "await.h"
#include "fake_agent_core.h"
#include "fixed_interfaces.h"
#include "fixture_server.h"
#include "kit/announcer.h"
#include "loopback_console.h"
#include "platform/http.h"
#include "platform/integrations.h"
#include "recording_opener.h"
#include "temp_store.h"
#include "test_integrations.h"

#include <QAccessible>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

using testing_support::await;

namespace {

// Every accessible node that shows, in reading order, below `iface`.
void shown(QAccessibleInterface* iface, QList<QAccessibleInterface*>& out) {
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child || child->state().invisible)
            continue;
        out << child;
        shown(child, out);
    }
}

QList<QAccessibleInterface*> shownNodes(QQuickWindow* window) {
    QList<QAccessibleInterface*> out;
    shown(QAccessible::queryAccessibleInterface(window), out);
    return out;
}

// Asks what a screen reader asks of every item that has just appeared: its role, its name, its
// description and its states.
int readEveryItem(QQuickItem* root) {
    int read = 0;
    QList<QQuickItem*> items{root};
    while (!items.isEmpty()) {
        QQuickItem* item = items.takeFirst();
        items << item->childItems();
        if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item)) {
            iface->role();
            iface->text(QAccessible::Name);
            iface->text(QAccessible::Description);
            iface->state();
            ++read;
        }
    }
    return read;
}

// A screen reader's press (its "activate").
void pressAsAScreenReader(QQuickItem* item) {
    QAccessible::queryAccessibleInterface(item)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
}

// The announcements standing now: notifications that show, in the speaker the window holds
// (what Orca speaks as it shows; an alert that shows it does not).
QStringList alertsShown(QQmlEngine* engine) {
    QStringList texts;
    if (QQuickItem* speaker = Announcer::of(engine)->speaker()) {
        for (QQuickItem* alert : speaker->childItems()) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(alert);
            if (iface && iface->role() == QAccessible::Notification && !iface->state().invisible)
                texts << iface->text(QAccessible::Name);
        }
    }
    return texts;
}

QString focusName(QQuickWindow* window) {
    for (QQuickItem* item = window->activeFocusItem(); item; item = item->parentItem()) {
        if (!item->objectName().isEmpty())
            return item->objectName();
    }
    return QStringLiteral("<none>");
}

} // namespace

class TestScreenReader : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void popupsCanBeReadAsTheyAppear_data();
    void popupsCanBeReadAsTheyAppear();
    void changesAreSpoken_data();
    void changesAreSpoken();
    void focusLandsWhereTheNextKeyExpectsIt_data();
    void focusLandsWhereTheNextKeyExpectsIt();
    void aTapHandedOnLeavesTheKeyboardsRing();
    void screensReadOnlyWhatIsThere_data();
    void screensReadOnlyWhatIsThere();
    void fieldsReadAsFieldsWithWhatTheyHold();
    void whatTheEyeReadsTheEarHears_data();
    void whatTheEyeReadsTheEarHears();

private:
    bool openHome(AppHarness& harness) {
        await(m_store->store().write("token", "tok"));
        return harness.load() && harness.waitForPage("homePage");
    }
    bool openSettings(AppHarness& harness) {
        harness.tap(harness.find("settingsButton"));
        return harness.waitForPushed("configPage");
    }
    void serveVersion(const QByteArray& text) {
        m_console->on("GET", "/update/VERSION", FixtureServer::response(200, "text/plain", text));
    }
    // Opens the screen or popup a row names; false when it does not come.
    bool open(AppHarness& harness, const QString& what);

    std::unique_ptr<TempStore> m_store;
    std::unique_ptr<FixtureServer> m_console;
};

void TestScreenReader::init() {
    FakeAgentCore::get().reset();
    m_store = std::make_unique<TempStore>();
    m_console = startLoopbackConsole();
    useFixedAddresses({"10.0.0.2", "192.168.7.9"});
    testing_support::integrations().urlOpener = std::make_unique<RecordingOpener>();
    m_console->on("GET", "/api/system/config/site",
                  FixtureServer::json(200, R"({"SITE_NAME":"测试站点","ALLOW_REGISTER":true})"));
    m_console->on("POST", "/api/auth/sign-in/email",
                  FixtureServer::json(401, R"({"message":"邮箱或密码错误"})"));
    m_console->on("POST", "/api/auth/email-otp/send-verification-otp",
                  FixtureServer::json(200, "{}"));
}

void TestScreenReader::cleanup() {
    platform::setStallLimitForTesting(std::nullopt);
    m_console.reset();
    m_store.reset();
}

bool TestScreenReader::open(AppHarness& harness, const QString& what) {
    if (what == "login") {
        return harness.load() && harness.waitForPage("loginPage") &&
               harness.waitForItem("modeToggle");
    }
    if (what == "code form")
        return harness.openCodeForm("a@b.c");
    if (what == "update dialog") {
        serveVersion("9.9.9");
        return openHome(harness) && harness.waitForItem("laterButton");
    }
    if (!openHome(harness))
        return false;
    if (what == "home")
        return harness.waitForItem("addressBadge1");
    if (what == "toast") {
        QMetaObject::invokeMethod(harness.find("addressBadge0"), "tapped");
        return harness.waitForItem("toast");
    }
    if (what == "tooltip") {
        // A badge's hint, as hovering or holding it shows it (neither reaches a tooltip
        // offscreen).
        QQuickItem* badge = harness.find("addressBadge0");
        auto* hint = badge->findChild<QQuickItem*>(QStringLiteral("badgeHint"));
        if (!hint)
            return false;
        hint->setProperty("shown", true);
        return QTest::qWaitFor([&] {
            auto* tip = hint->property("item").value<QObject*>();
            return tip && tip->property("opened").toBool();
        });
    }
    if (!openSettings(harness))
        return false;
    if (what == "settings")
        return true;
    if (what == "log") {
        harness.tap(harness.find("logRow"));
        return harness.waitForPushed("logPage");
    }
    return false;
}

void TestScreenReader::popupsCanBeReadAsTheyAppear_data() {
    QTest::addColumn<QString>("popup");
    QTest::addColumn<QString>("item");
    // Qt 6.4's own text() asks the role again: the kit's role() once asked the name, and every
    // popup read this way overflowed the stack.
    QTest::newRow("a toast") << "toast"
                             << "toast";
    QTest::newRow("the update dialog") << "update dialog"
                                       << "laterButton";
    QTest::newRow("a tooltip") << "tooltip"
                               << "toolTipText";
}

void TestScreenReader::popupsCanBeReadAsTheyAppear() {
    QFETCH(QString, popup);
    QFETCH(QString, item);
    AppHarness harness;
    QVERIFY(open(harness, popup));
    QQuickItem* inside = harness.find(item);
    if (!inside) { // a tooltip stands in no page
        auto* tip = harness.find("addressBadge0")
                        ->findChild<QQuickItem*>(QStringLiteral("badgeHint"))
                        ->property("item")
                        .value<QObject*>();
        inside = tip ? tip->property("contentItem").value<QQuickItem*>() : nullptr;
    }
    QVERIFY(inside);
    // From the popup's own frame down.
    QQuickItem* frame = inside;
    while (frame->parentItem() && !frame->inherits("QQuickPopupItem"))
        frame = frame->parentItem();
    QVERIFY(frame->inherits("QQuickPopupItem"));
    QVERIFY(readEveryItem(frame) > 0);
    const QAccessible::Role role = QAccessible::queryAccessibleInterface(frame)->role();
    // The kit names its dialogs on their content: the frame around it is no second dialog.
    QVERIFY2(role != QAccessible::Dialog, "an unnamed popup frame reads as a dialog");
    QVERIFY(readEveryItem(harness.window()->contentItem()) > 0);
}

void TestScreenReader::changesAreSpoken_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("heard");
    QTest::newRow("start pressed") << "start"
                                   << "连接中...";
    QTest::newRow("the agent connects") << "connect"
                                        << "已连接";
    QTest::newRow("the agent stops") << "stop"
                                     << "未连接";
    QTest::newRow("an address copied") << "copy"
                                       << "已复制 10.0.0.2";
    QTest::newRow("the update dialog opens") << "dialog"
                                             << "发现新版本";
    QTest::newRow("a refused sign-in") << "refused"
                                       << "邮箱或密码错误";
    QTest::newRow("a code sent") << "code"
                                 << "验证码已发送";
}

void TestScreenReader::changesAreSpoken() {
    QFETCH(QString, change);
    QFETCH(QString, heard);
    AppHarness harness;
    QStringList spoken;
    Announcer* announcer = Announcer::of(harness.engine());
    QObject::connect(announcer, &Announcer::announced, harness.engine(),
                     [&] { spoken << announcer->text(); });
    FakeAgentCore::get().startAnswer = R"({"status":"started"})";
    FakeAgentCore::get().statusAnswer = R"({"running":true,"connected":false})";
    if (change == "refused") {
        QVERIFY(harness.submitPasswordForm("a@b.c", "wrong"));
    } else if (change == "code") {
        QVERIFY(harness.openCodeForm("a@b.c"));
        harness.tap(harness.find("sendButton"));
    } else if (change == "dialog") {
        QVERIFY(open(harness, "update dialog"));
    } else {
        QVERIFY(open(harness, "home"));
        if (change == "copy") {
            harness.tap(harness.find("addressBadge0"));
        } else {
            harness.tap(harness.find("toggleButton"));
            if (change == "connect")
                FakeAgentCore::get().statusAnswer = R"({"running":true,"connected":true})";
            if (change == "stop") {
                QTRY_VERIFY(spoken.contains(QStringLiteral("连接中...")));
                harness.tap(harness.find("toggleButton"));
            }
        }
    }
    QTRY_VERIFY2(spoken.contains(heard), qPrintable(spoken.join(" | ")));
    // Spoken by an alert that shows with the text, where the focus is not moved; gone soon
    // after, so that a reader moving on does not meet it.
    QVERIFY2(alertsShown(harness.engine()).contains(heard),
             qPrintable(alertsShown(harness.engine()).join(" | ")));
    QVERIFY(spoken.count(heard) == 1 || change == "stop");
    QTRY_VERIFY(alertsShown(harness.engine()).isEmpty());
    if (change == "dialog") {
        // Opened by itself, it takes the focus without the keyboard's ring.
        QQuickItem* later = harness.find("laterButton");
        QTRY_VERIFY(later->hasActiveFocus());
        QVERIFY(!later->property("visualFocus").toBool());
    }
}

void TestScreenReader::focusLandsWhereTheNextKeyExpectsIt_data() {
    QTest::addColumn<QString>("move");
    QTest::addColumn<QString>("focusFrom");
    QTest::addColumn<QString>("expected");
    // A switch of form from a screen reader (or the keyboard): the first field shown, never the
    // field that hid. (A tap leaves the focus on what was tapped: TestShell.)
    QTest::newRow("to registration from the password") << "mode"
                                                       << "passwordField"
                                                       << "emailField";
    QTest::newRow("to the code form from the password") << "otp tab"
                                                        << "passwordField"
                                                        << "emailField";
    QTest::newRow("to the code form by the keyboard") << "otp tab key"
                                                      << "tab_otp"
                                                      << "emailField";
    QTest::newRow("back to the password form from the code") << "password tab"
                                                             << "otpField"
                                                             << "emailField";
    // A control that is disabled hands the focus on.
    QTest::newRow("send, counting down") << "send"
                                         << "sendButton"
                                         << "otpField";
    QTest::newRow("sign-in, busy") << "submit"
                                   << "submitButton"
                                   << "passwordField";
    // A dialog takes the focus and gives it back to its opener.
    QTest::newRow("the update dialog opened") << "dialog"
                                              << "checkRow"
                                              << "laterButton";
    QTest::newRow("the update dialog closed") << "dialog closed"
                                              << "checkRow"
                                              << "checkRow";
}

void TestScreenReader::focusLandsWhereTheNextKeyExpectsIt() {
    QFETCH(QString, move);
    QFETCH(QString, focusFrom);
    QFETCH(QString, expected);
    AppHarness harness;
    QQuickWindow* window = harness.window();
    const auto focusOn = [&](const QString& name) {
        harness.find(name)->forceActiveFocus(Qt::TabFocusReason);
        return harness.window()->activeFocusItem() && focusName(harness.window()) == name;
    };
    if (move.startsWith("dialog")) {
        QVERIFY(open(harness, "settings"));
        window = harness.window();
        serveVersion("9.9.9");
        QVERIFY(focusOn(focusFrom));
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(harness.waitForItem("laterButton"));
        if (move == "dialog closed") {
            QTRY_COMPARE(focusName(window), QStringLiteral("laterButton"));
            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_VERIFY(!harness.find("laterButton"));
        }
    } else if (move == "password tab" || move == "send") {
        QVERIFY(harness.openCodeForm("a@b.c"));
        window = harness.window();
        QVERIFY(focusOn(focusFrom));
        if (move == "send")
            QTest::keyClick(window, Qt::Key_Space);
        else
            pressAsAScreenReader(harness.find("tab_password"));
    } else {
        QVERIFY(open(harness, "login"));
        window = harness.window();
        m_console->on("POST", "/api/auth/sign-in/email", FixtureServer::never());
        harness.type(harness.find("emailField"), "a@b.c");
        harness.type(harness.find("passwordField"), "secret");
        QVERIFY(focusOn(focusFrom));
        if (move == "mode")
            pressAsAScreenReader(harness.find("modeToggle"));
        else if (move == "otp tab")
            pressAsAScreenReader(harness.find("tab_otp"));
        else if (move == "otp tab key")
            QTest::keyClick(window, Qt::Key_Space);
        else
            QTest::keyClick(window, Qt::Key_Space);
    }
    QTRY_COMPARE(focusName(window), expected);
    QVERIFY(window->activeFocusItem()->isVisible());
    QVERIFY(window->activeFocusItem()->isEnabled());
    // Opened from the keyboard, the dialog shows where the focus is.
    if (expected == "laterButton")
        QVERIFY(harness.find(expected)->property("visualFocus").toBool());
}

// A tapped button that turned busy handed the focus on: when the keyboard brings the focus back,
// that focus is the keyboard's, and its ring shows.
void TestScreenReader::aTapHandedOnLeavesTheKeyboardsRing() {
    // The sign-in stalls, keeping the button busy until the stall limit ends it.
    platform::setStallLimitForTesting(std::chrono::milliseconds(500));
    AppHarness harness;
    QVERIFY(open(harness, "login"));
    m_console->on("POST", "/api/auth/sign-in/email", FixtureServer::never());
    harness.type(harness.find("emailField"), "a@b.c");
    harness.type(harness.find("passwordField"), "secret");
    QQuickItem* submit = harness.find("submitButton");
    harness.tap(submit);
    QTRY_COMPARE(focusName(harness.window()), QStringLiteral("passwordField"));
    QVERIFY(harness.waitForItem("errorBox"));
    QTRY_VERIFY(submit->isEnabled());
    submit->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(submit->property("visualFocus").toBool());
}

void TestScreenReader::screensReadOnlyWhatIsThere_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("login") << "login" << QStringList{"测试站点"}
                           << QStringList{"密码登录", "验证码登录"};
    QTest::newRow("code form") << "code form" << QStringList{"测试站点"} << QStringList{"发送"};
    QTest::newRow("home") << "home" << QStringList{"Narvex"}
                          << QStringList{"本机地址 10.0.0.2", "本机地址 192.168.7.9",
                                         "控制台地址 <console>"};
    QTest::newRow("update dialog") << "update dialog" << QStringList() << QStringList{"发现新版本"};
    QTest::newRow("a toast") << "toast" << QStringList{"Narvex"} << QStringList{"已复制 10.0.0.2"};
    QTest::newRow("settings") << "settings" << QStringList{"设置", "关于", "诊断"}
                              << QStringList{"检查更新"};
    QTest::newRow("log") << "log" << QStringList{"运行日志"} << QStringList{"筛选"};
}

void TestScreenReader::screensReadOnlyWhatIsThere() {
    QFETCH(QString, screen);
    QFETCH(QStringList, headings);
    QFETCH(QStringList, names);
    FakeAgentCore::get().statusAnswer = R"({"running":false,"connected":false})";
    AppHarness harness;
    QVERIFY(open(harness, screen));
    // A description of English words only is a test handle, not something to say.
    static const QRegularExpression english(QStringLiteral("^[A-Za-z][A-Za-z ]*$"));
    // Once what was announced has been spoken: the announcement stands on its own for a moment.
    QTRY_VERIFY(alertsShown(harness.engine()).isEmpty());
    // The site's name arrives from the console after the login screen shows.
    const auto headingsNow = [&] {
        QStringList found;
        for (QAccessibleInterface* node : shownNodes(harness.window())) {
            if (node->role() == QAccessible::Heading)
                found << node->text(QAccessible::Name);
        }
        return found;
    };
    for (const QString& heading : headings)
        QTRY_VERIFY2(headingsNow().contains(heading), qPrintable(headingsNow().join(" | ")));
    QStringList read;
    for (QAccessibleInterface* node : shownNodes(harness.window())) {
        const QString name = node->text(QAccessible::Name);
        const QString description = node->text(QAccessible::Description);
        QVERIFY2(!english.match(description).hasMatch(),
                 qPrintable(name + " is described as " + description));
        // A screen's pane is named by its title, said as the focus enters the screen; flat
        // review reads no pane, so its heading is not the same text twice.
        if (node->role() == QAccessible::Pane)
            continue;
        if (!name.isEmpty()) {
            QVERIFY2(read.isEmpty() || read.last() != name,
                     qPrintable(name + " is read twice in a row: " + read.join(" | ")));
            read << name;
        }
    }
    // The two tabs are a tab list, so that a screen reader says "1 of 2".
    if (screen == "login") {
        const QList<QAccessibleInterface*> all = shownNodes(harness.window());
        const auto list = std::find_if(all.begin(), all.end(), [](QAccessibleInterface* node) {
            return node->role() == QAccessible::PageTabList;
        });
        QVERIFY(list != all.end());
        QCOMPARE((*list)->childCount(), 2);
        QCOMPARE((*list)->child(0)->role(), QAccessible::PageTab);
        QCOMPARE((*list)->child(1)->text(QAccessible::Name), QStringLiteral("验证码登录"));
    }
    for (QString name : names) {
        name.replace(QStringLiteral("<console>"), testing_support::integrations().servers.console);
        QVERIFY2(read.contains(name), qPrintable(name + " not in " + read.join(" | ")));
    }
}

// Every field is read as a field a user can type into, with what it holds in one piece (Orca
// splits a line by the ranges of its attributes), and a screen reader can edit it.
void TestScreenReader::fieldsReadAsFieldsWithWhatTheyHold() {
    AppHarness harness;
    QVERIFY(open(harness, "login"));
    QQuickItem* input = nullptr;
    for (auto* child : harness.find("emailField")->findChildren<QQuickItem*>()) {
        if (child->inherits("QQuickTextInput"))
            input = child;
    }
    QVERIFY(input);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(input);
    QVERIFY(iface);
    QVERIFY(iface->state().editable);
    QVERIFY(!iface->state().readOnly);
    input->setProperty("text", QStringLiteral("reader@example.com"));
    QAccessibleTextInterface* text = iface->textInterface();
    QVERIFY(text);
    QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("reader@example.com"));
    int start = -1;
    int end = -1;
    text->attributes(7, &start, &end);
    QCOMPARE(start, 0);
    QCOMPARE(end, 18);
    QAccessibleEditableTextInterface* edit = iface->editableTextInterface();
    QVERIFY(edit);
    edit->replaceText(0, 6, QStringLiteral("writer"));
    QCOMPARE(input->property("text").toString(), QStringLiteral("writer@example.com"));
    // A field that cannot take text is not offered as one.
    input->setProperty("readOnly", true);
    QVERIFY(!iface->state().editable);
    QVERIFY(!iface->editableTextInterface());
}

// What a sighted user reads beside a title, a screen reader reads in its name, in words where the
// label abbreviates: the version with its row, the countdown without an English unit.
void TestScreenReader::whatTheEyeReadsTheEarHears_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("name");
    QTest::newRow("the version row") << "versionRow"
                                     << R"(^当前版本 \S+$)";
    QTest::newRow("the send control counting down") << "sendButton"
                                                    << R"(^\d+ 秒后可重新发送$)";
}

void TestScreenReader::whatTheEyeReadsTheEarHears() {
    QFETCH(QString, item);
    QFETCH(QString, name);
    AppHarness harness;
    if (item == "versionRow") {
        QVERIFY(open(harness, "settings"));
    } else {
        QVERIFY(harness.openCodeForm(QStringLiteral("a@b.c")));
        harness.tap(harness.find(item));
        QTRY_VERIFY(harness.find(item)->property("text").toString().endsWith(u's'));
    }
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(harness.find(item));
    QVERIFY(iface);
    const QRegularExpression expected(name);
    QTRY_VERIFY2(expected.match(iface->text(QAccessible::Name)).hasMatch(),
                 qPrintable(iface->text(QAccessible::Name)));
    // Not read a second time as its description.
    QVERIFY(iface->text(QAccessible::Description).isEmpty());
}

QTEST_MAIN(TestScreenReader)
#include "test_screen_reader.moc"
