// The root view and the sign-in gate, with the real QML loaded offscreen.
#include "app_harness.h"
#include "await.h"
#include "fake_agent_core.h"
#include "fixed_interfaces.h"
#include "fixture_server.h"
#include "in_child.h"
#include "narvex_app.h"
#include "platform/build_settings.h"
#include "platform/json.h"
#include "platform/network_interfaces.h"
#include "temp_store.h"

#include <QPointer>
#include <QQmlComponent>
#include <QRawFont>
#include <QScopeGuard>
#include <QStyleHints>
#include <QTest>

using testing_support::await;

class TestShell : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstStartShowsProgressThenLogin();
    void storedTokenDecidesTheScreen_data();
    void storedTokenDecidesTheScreen();
    void signOutWhileRunningStopsTheAgentFirst();
    void signOutWhileStoppedLeavesTheCoreAlone();
    void aFailingStopKeepsTheUserSignedIn();
    void aRefusedStopKeepsTheUserSignedIn_data();
    void aRefusedStopKeepsTheUserSignedIn();
    void signOutStartsNothingAndForgetsTheToken();
    void theFirstStartAfterASignInCarriesTheNewToken();
    void themeSwitchKeepsTheScreen();
    void aNewToastReplacesTheShownOneAndEachGoes();
    void dialogClosesOnATapOutside();
    void tooltipsShowOnHover_data();
    void tooltipsShowOnHover();
    void iconsComeFromTheBundledFont();
    void noFontArrivesOnceAWindowExists();
    void keyboardPressesAButton_data();
    void keyboardPressesAButton();
    void aTapFocusesAButtonWithoutTheRing();
    void settingsSlideInAndBackLeavesOneScreen();

private:
    QString stored(const QString& key) {
        return await(_store->store().read(key)).value_or(QStringLiteral("<absent>"));
    }
    bool start() {
        _harness = std::make_unique<AppHarness>();
        return _harness->load();
    }
    // Starts the app with `token` stored and returns its agent service once the home screen
    // shows and the configuration holds the token; nullptr when that does not happen.
    AgentService* startSignedIn(const QString& token) {
        await(_store->store().write("token", token));
        if (!start() || !_harness->waitForPage("homePage"))
            return nullptr;
        AgentService* agent = _harness->app()->agentService();
        if (!QTest::qWaitFor([&] { return agent->config().token == token; }))
            return nullptr;
        return agent;
    }

    std::unique_ptr<TempStore> _store;
    std::unique_ptr<FixtureServer> _console;
    std::unique_ptr<FixtureServer> _updates;
    std::unique_ptr<AppHarness> _harness;
};

void TestShell::init() {
    FakeAgentCore::get().reset();
    _store = std::make_unique<TempStore>();
    _console = std::make_unique<FixtureServer>();
    _updates = std::make_unique<FixtureServer>();
    _updates->on("GET", "/update/VERSION", FixtureServer::response(200, "text/plain", "1.2.3"));
    platform::registerServerUrls(
        platform::ServerUrls{_console->baseUrl(), _updates->baseUrl() + "/update/"});
    AppHarness::setDarkPalette(false);
}

void TestShell::cleanup() {
    _harness.reset();
    _console.reset();
    _updates.reset();
    _store.reset();
}

void TestShell::firstStartShowsProgressThenLogin() {
    QVERIFY(start());
    QCOMPARE(_harness->currentPageName(), QStringLiteral("progressPage"));
    QVERIFY(_harness->find("progressIndicator"));
    QVERIFY(_harness->waitForPage("loginPage"));
    QCOMPARE(_harness->window()->title(), QStringLiteral("Narvex"));
}

void TestShell::storedTokenDecidesTheScreen_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("cookies");
    QTest::addColumn<QString>("page");
    QTest::newRow("a stored token goes straight home") << "tok"
                                                       << ""
                                                       << "homePage";
    QTest::newRow("a token of blanks counts") << "  "
                                              << ""
                                              << "homePage";
    QTest::newRow("an empty token is signed out") << ""
                                                  << ""
                                                  << "loginPage";
    QTest::newRow("cookies without a token: login, jar restored") << QString() << "sid=1; b=2"
                                                                  << "loginPage";
}

void TestShell::storedTokenDecidesTheScreen() {
    QFETCH(QString, token);
    QFETCH(QString, cookies);
    QFETCH(QString, page);
    if (!token.isNull())
        await(_store->store().write("token", token));
    if (!cookies.isEmpty())
        await(_store->store().write("auth_cookies", cookies));
    QVERIFY(start());
    QVERIFY(_harness->waitForPage(page));
    QCOMPARE(_harness->app()->apiService()->_cookieHeader(), cookies);
    if (page == "homePage")
        QVERIFY2(_console->requests().empty(), "a stored token needs no console request");
}

void TestShell::signOutWhileRunningStopsTheAgentFirst() {
    await(_store->store().write("token", "tok"));
    await(_store->store().write("auth_cookies", "sid=1"));
    QVERIFY(start());
    QVERIFY(_harness->waitForPage("homePage"));
    AgentService* agent = _harness->app()->agentService();
    QTRY_COMPARE(agent->config().token, QStringLiteral("tok"));
    const QString nodeId = agent->config().nodeId;
    await(agent->start());
    QVERIFY(agent->isRunning());

    QString tokenAtStop;
    FakeAgentCore::get().onStop = [&] { tokenAtStop = stored("token"); };
    _harness->tap(_harness->find("logoutButton"));
    QVERIFY(_harness->waitForPage("loginPage"));
    QCOMPARE(FakeAgentCore::get().stopCalls, 1);
    QCOMPARE(tokenAtStop, QStringLiteral("tok"));
    QCOMPARE(stored("token"), QStringLiteral("<absent>"));
    QCOMPARE(stored("auth_cookies"), QStringLiteral("<absent>"));
    QCOMPARE(stored("node_id"), nodeId);
    QVERIFY(!agent->isRunning());
}

void TestShell::signOutWhileStoppedLeavesTheCoreAlone() {
    await(_store->store().write("token", "tok"));
    QVERIFY(start());
    QVERIFY(_harness->waitForPage("homePage"));
    _harness->tap(_harness->find("logoutButton"));
    QVERIFY(_harness->waitForPage("loginPage"));
    QCOMPARE(FakeAgentCore::get().stopCalls, 0);
    QCOMPARE(stored("token"), QStringLiteral("<absent>"));
}

void TestShell::aFailingStopKeepsTheUserSignedIn() {
    await(_store->store().write("token", "tok"));
    await(_store->store().write("auth_cookies", "sid=1"));
    QVERIFY(start());
    QVERIFY(_harness->waitForPage("homePage"));
    AgentService* agent = _harness->app()->agentService();
    await(agent->start());
    FakeAgentCore::get().stopAnswer = std::nullopt; // the core answers nothing
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Uncaught error: .*"));
    _harness->tap(_harness->find("logoutButton"));
    QTRY_COMPARE(FakeAgentCore::get().stopCalls, 1); // the sign-out ran into the failing stop
    QCOMPARE(_harness->currentPageName(), QStringLiteral("homePage"));
    QVERIFY(_harness->app()->isLoggedIn());
    QCOMPARE(stored("token"), QStringLiteral("tok"));
    QCOMPARE(stored("auth_cookies"), QStringLiteral("sid=1"));
}

void TestShell::aRefusedStopKeepsTheUserSignedIn_data() {
    QTest::addColumn<QString>("stopAnswer");
    QTest::addColumn<QString>("toast"); // empty: none
    QTest::newRow("an error text") << R"({"error":"agent busy"})"
                                   << "agent busy";
    QTest::newRow("an error that is not text") << R"({"error":{"code":5}})"
                                               << "";
    QTest::newRow("neither status nor error") << "{}"
                                              << "";
}

void TestShell::aRefusedStopKeepsTheUserSignedIn() {
    QFETCH(QString, stopAnswer);
    QFETCH(QString, toast);
    await(_store->store().write("auth_cookies", "sid=1"));
    AgentService* agent = startSignedIn("tok");
    QVERIFY(agent);
    _harness->tap(_harness->find("toggleButton"));
    QTRY_VERIFY(agent->isRunning());

    FakeAgentCore::get().stopAnswer = stopAnswer.toStdString();
    _harness->tap(_harness->find("logoutButton"));
    QTRY_COMPARE(FakeAgentCore::get().stopCalls, 1);
    if (!toast.isEmpty())
        QTRY_VERIFY(_harness->find("toastText"));
    QCoreApplication::processEvents();
    QCOMPARE(_harness->currentPageName(), QStringLiteral("homePage"));
    QVERIFY(_harness->app()->isLoggedIn());
    QCOMPARE(stored("token"), QStringLiteral("tok"));
    QCOMPARE(stored("auth_cookies"), QStringLiteral("sid=1"));
    QCOMPARE(agent->config().token, QStringLiteral("tok"));
    QVERIFY(agent->isRunning());
    QCOMPARE(_harness->find("statusText")->property("text").toString(),
             QStringLiteral("连接中..."));
    if (toast.isEmpty()) {
        QVERIFY(!_harness->find("toastText"));
    } else {
        QCOMPARE(_harness->find("toastText")->property("text").toString(), toast);
        // The error style: the light theme's destructive colour.
        QCOMPARE(_harness->find("toast")->property("color").value<QColor>(), QColor("#EF4444"));
    }

    // The agent answers the next stop: the same control signs out.
    FakeAgentCore::get().stopAnswer = R"({"status":"stopped"})";
    _harness->tap(_harness->find("logoutButton"));
    QVERIFY(_harness->waitForPage("loginPage"));
    QCOMPARE(stored("token"), QStringLiteral("<absent>"));
}

void TestShell::signOutStartsNothingAndForgetsTheToken() {
    AgentService* agent = startSignedIn("tok");
    QVERIFY(agent);

    // The secret store takes its time removing the credentials; "启动" is tapped meanwhile.
    _store->slowDown().delay = std::chrono::milliseconds(300);
    _harness->tap(_harness->find("logoutButton"));
    _harness->tap(_harness->find("toggleButton"));
    QVERIFY(_harness->waitForPage("loginPage"));
    QVERIFY(FakeAgentCore::get().startArguments.empty());
    QVERIFY(!agent->isRunning());
    QCOMPARE(agent->config().token, QString());
    QVERIFY2(!_harness->find("toastText"), "the tap does nothing at all");
    QCOMPARE(stored("token"), QStringLiteral("<absent>"));
}

void TestShell::theFirstStartAfterASignInCarriesTheNewToken() {
    QVERIFY(startSignedIn("first-account-token"));
    _harness->tap(_harness->find("logoutButton"));
    QVERIFY(_harness->waitForPage("loginPage"));

    // The next account's enrolment has stored its token; reading it back is slow, and "启动" is
    // tapped the moment the home screen appears.
    await(_store->store().write("token", "second-account-token"));
    _store->slowDown().delay = std::chrono::milliseconds(300);
    _harness->app()->onLoginSuccess();
    QVERIFY(_harness->waitForPage("homePage"));
    _harness->tap(_harness->find("toggleButton"));
    QTRY_COMPARE(FakeAgentCore::get().startArguments.size(), size_t(1));
    const auto config =
        platform::parseJson(QString::fromStdString(FakeAgentCore::get().startArguments.front()));
    QCOMPARE(config["token"].get<std::string>(), std::string("second-account-token"));
    QVERIFY(!_harness->find("configPage"));
    QTRY_COMPARE(_harness->find("statusText")->property("text").toString(),
                 QStringLiteral("连接中..."));
}

void TestShell::themeSwitchKeepsTheScreen() {
    QVERIFY(start());
    QVERIFY(_harness->waitForPage("loginPage"));
    QQuickItem* page = _harness->currentPage();
    const QColor light = _harness->window()->color();
    AppHarness::setDarkPalette(true);
    QTRY_VERIFY(_harness->window()->color() != light);
    QCOMPARE(_harness->currentPage(), page);
    AppHarness::setDarkPalette(false);
    QTRY_COMPARE(_harness->window()->color(), light);
    QCOMPARE(_harness->currentPage(), page);
}

void TestShell::aNewToastReplacesTheShownOneAndEachGoes() {
    QVERIFY(start());
    QVERIFY(_harness->waitForPage("loginPage"));
    QQmlComponent component(_harness->engine());
    component.setData("import QtQml\nimport Narvex.Kit\n"
                      "QtObject { function show(t, e) { Toasts.show(t, e) } }",
                      QUrl());
    std::unique_ptr<QObject> toasts(component.create());
    QVERIFY2(toasts, qPrintable(component.errorString()));
    QMetaObject::invokeMethod(toasts.get(), "show", Q_ARG(QVariant, "first"),
                              Q_ARG(QVariant, false));
    QTest::qWait(2000); // the point: the first toast has been up for a while
    QMetaObject::invokeMethod(toasts.get(), "show", Q_ARG(QVariant, "second"),
                              Q_ARG(QVariant, true));
    QQuickItem* text = _harness->find("toastText");
    QVERIFY(text);
    QCOMPARE(text->property("text").toString(), QStringLiteral("second"));
    // The replacement has a five seconds of its own: still there when the first would have gone.
    QTest::qWait(3500); // the point: past the first toast's five seconds
    QVERIFY(_harness->find("toast"));
    QTRY_VERIFY_WITH_TIMEOUT(!_harness->find("toast"), 3000);
}

void TestShell::dialogClosesOnATapOutside() {
    QVERIFY(start());
    QVERIFY(_harness->waitForPage("loginPage"));
    QQmlComponent component(_harness->engine());
    component.setData(
        "import QtQuick\nimport Narvex.Kit\nModalDialog { title: \"t\"; Label { text: \"body\" } }",
        QUrl());
    std::unique_ptr<QObject> dialog(component.create());
    QVERIFY2(dialog, qPrintable(component.errorString()));
    dialog->setParent(_harness->window()->contentItem());
    dialog->setProperty("parent", QVariant::fromValue(_harness->window()->contentItem()));
    QMetaObject::invokeMethod(dialog.get(), "open");
    QTRY_VERIFY(dialog->property("opened").toBool());
    _harness->tapAt(QPointF(5, 5));
    QTRY_VERIFY(!dialog->property("visible").toBool());

    QMetaObject::invokeMethod(dialog.get(), "open");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QVERIFY(_harness->waitForItem("dialogClose"));
    _harness->tap(_harness->find("dialogClose"));
    QTRY_VERIFY(!dialog->property("visible").toBool());
}

void TestShell::tooltipsShowOnHover_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("tip");
    QTest::newRow("an icon button says its name") << "settingsButton"
                                                  << "设置";
    QTest::newRow("an address badge says what a tap does") << "addressBadge0"
                                                           << "点击复制";
}

void TestShell::tooltipsShowOnHover() {
    QFETCH(QString, control);
    QFETCH(QString, tip);
    // The offscreen platform reports a touch-like screen without hover; a desktop has it.
    QGuiApplication::styleHints()->setUseHoverEffects(true);
    platform::registerInterfaceEnumerator(std::make_unique<FixedInterfaces>(
        [] { return QList<QHostAddress>{QHostAddress("192.0.2.10")}; }));
    auto restore = qScopeGuard([] {
        QGuiApplication::styleHints()->setUseHoverEffects(false);
        platform::registerInterfaceEnumerator(nullptr);
    });
    await(_store->store().write("token", "tok"));
    QVERIFY(start());
    QVERIFY(_harness->waitForPage("homePage"));
    QVERIFY(_harness->waitForItem(control));
    QQuickItem* button = _harness->find(control);
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    QTest::mouseMove(_harness->window(), centre.toPoint());
    QVERIFY(_harness->waitForItem("toolTipText", 3000));
    QQuickItem* text = _harness->find("toolTipText");
    QCOMPARE(text->property("text").toString(), tip);
    // Inside the window, and not covering the control it names.
    const QRectF shown = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
    const QRectF under = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
    QVERIFY2(!shown.isEmpty(), "the tooltip has no size");
    QVERIFY(
        QRectF(0, 0, _harness->window()->width(), _harness->window()->height()).contains(shown));
    QVERIFY(!shown.intersects(under));

    QTest::mouseMove(_harness->window(), QPoint(5, _harness->window()->height() - 5));
    QTRY_VERIFY(!_harness->find("toolTipText"));
}

void TestShell::iconsComeFromTheBundledFont() {
    // The build machine has the full icon font installed; a shared family name once let the
    // font database draw the icons from that copy and load all of its glyphs.
    QVERIFY(start());
    QVERIFY(_harness->waitForPage("loginPage"));
    QVERIFY(_harness->waitForItem("logoDefault"));
    const auto font = _harness->find("logoDefault")->property("font").value<QFont>();
    const QRawFont raw = QRawFont::fromFont(font);
    QVERIFY(raw.isValid());
    QCOMPARE(raw.familyName(), font.family());
    const QByteArray maxp = raw.fontTable("maxp");
    QVERIFY(maxp.size() >= 6);
    const int glyphs = (quint8(maxp[4]) << 8) | quint8(maxp[5]);
    QVERIFY2(glyphs < 100, qPrintable(QString("%1 glyphs: not the bundled subset").arg(glyphs)));
    const QString logo = _harness->find("logoDefault")->property("text").toString();
    QVERIFY(raw.supportsCharacter(logo.at(0)));
}

void TestShell::noFontArrivesOnceAWindowExists() {
    // A font added while a window exists makes that window lay out every one of its texts
    // again; the icon font once arrived that way on every start. Only a process's first start
    // adds it, so the start runs in a child.
    if (testing_support::inChild()) {
        int lateChanges = 0;
        QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [&] {
            if (!QGuiApplication::topLevelWindows().isEmpty())
                ++lateChanges;
        });
        QVERIFY(start());
        QVERIFY(_harness->waitForPage("loginPage"));
        QVERIFY(QTest::qWaitForWindowExposed(_harness->window()));
        QCOMPARE(lateChanges, 0);
        return;
    }
    QByteArray output;
    QVERIFY2(testing_support::passesInChild("noFontArrivesOnceAWindowExists",
                                            QProcessEnvironment::systemEnvironment(), &output),
             output.constData());
}

void TestShell::keyboardPressesAButton_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("space") << int(Qt::Key_Space);
    QTest::newRow("return") << int(Qt::Key_Return);
    QTest::newRow("keypad enter") << int(Qt::Key_Enter);
}

void TestShell::keyboardPressesAButton() {
    QFETCH(int, key);
    QVERIFY(start());
    QVERIFY(_harness->waitForPage("loginPage"));
    QVERIFY(_harness->waitForItem("modeToggle"));
    QQuickItem* toggle = _harness->find("modeToggle");
    _harness->tap(_harness->find("emailField"));
    // Tab from the e-mail field: the password field, the submit button, then the mode toggle.
    for (int step = 0; step < 6 && !toggle->hasActiveFocus(); ++step)
        QTest::keyClick(_harness->window(), Qt::Key_Tab);
    QVERIFY2(toggle->hasActiveFocus(), "Tab never reached the button");
    QVERIFY(toggle->property("visualFocus").toBool());
    QVERIFY(!_harness->find("nameField"));
    QTest::keyClick(_harness->window(), Qt::Key(key));
    QVERIFY(_harness->waitForItem("nameField"));
}

void TestShell::aTapFocusesAButtonWithoutTheRing() {
    QVERIFY(start());
    QVERIFY(_harness->waitForPage("loginPage"));
    QVERIFY(_harness->waitForItem("modeToggle"));
    _harness->type(_harness->find("emailField"), "a");
    QQuickItem* toggle = _harness->find("modeToggle");
    _harness->tap(toggle);
    QVERIFY(_harness->waitForItem("nameField"));
    // The field being edited lets go (a phone's keyboard closes), and no keyboard ring shows.
    QVERIFY(toggle->hasActiveFocus());
    QVERIFY(!toggle->property("visualFocus").toBool());
}

void TestShell::settingsSlideInAndBackLeavesOneScreen() {
    await(_store->store().write("token", "tok"));
    QVERIFY(start());
    QVERIFY(_harness->waitForPage("homePage"));
    QPointer<QQuickItem> home = _harness->currentPage();
    // The base screen stands on nothing: no way back from it.
    QVERIFY(!_harness->find("backButton"));

    _harness->tap(_harness->find("settingsButton"));
    QVERIFY(_harness->waitForPage("configPage"));
    QPointer<QQuickItem> config = _harness->currentPage();
    // Once the slide is over, only the top screen is there for screen readers and the keyboard.
    QTRY_VERIFY(!home->isVisible());
    QCOMPARE(config->x(), 0.0);
    QVERIFY(_harness->waitForItem("backButton"));

    _harness->tap(_harness->find("backButton"));
    QVERIFY(_harness->waitForPage("homePage"));
    QCOMPARE(_harness->currentPage(), home.data());
    QTRY_VERIFY(!config);
    QVERIFY(home->isVisible());
    QCOMPARE(home->x(), 0.0);
}

QTEST_MAIN(TestShell)
#include "test_shell.moc"
