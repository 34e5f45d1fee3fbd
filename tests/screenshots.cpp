// Renders each screen offscreen in the light and the dark theme to PNG files, for the README.
// Usage: narvex_screenshots OUTPUT_DIR
#include "app_harness.h"
#include "await.h"
#include "fake_agent_core.h"
#include "fake_keyboard.h"
#include "fixed_interfaces.h"
#include "fixture_server.h"
#include "kit/window_insets.h"
#include "narvex_app.h"
#include "platform/http.h"
#include "platform/integrations.h"
#include "platform/network_interfaces.h"
#include "temp_store.h"
#include "test_integrations.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QTest>
#include <cstdio>
#include <memory>

using testing_support::await;

namespace {

QString g_out;
int g_failures = 0;

bool check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "screenshots: %s\n", what);
        ++g_failures;
    }
    return ok;
}

// Takes away the toast on screen: each picture shows only its own.
void dismissToast(AppHarness& harness) {
    // The app's own Toasts: a singleton is one per engine.
    QQmlComponent dismiss(harness.engine());
    dismiss.setData("import QtQml\nimport Narvex.Kit\n"
                    "QtObject { Component.onCompleted: Toasts.dismiss() }\n",
                    QUrl());
    std::unique_ptr<QObject> done(dismiss.create());
    check(done != nullptr, "cannot take the toast away");
}

// `keyboard` pixels at the bottom are drawn over as the platform's keyboard would cover them.
// A toast left from the picture before is taken away first, unless `toast` is the picture.
enum class Toast { Gone, Shown };
void save(AppHarness& harness, const QString& name, bool dark, int keyboard = 0,
          Toast toast = Toast::Gone) {
    if (toast == Toast::Gone)
        dismissToast(harness);
    QTest::qWait(500); // let the 400 ms animations settle
    const QString path = QDir(g_out).filePath(name + (dark ? "-dark" : "-light") + ".png");
    QImage frame = harness.window()->grabWindow();
    if (keyboard > 0) {
        QPainter painter(&frame);
        const qreal ratio = frame.devicePixelRatio();
        painter.fillRect(
            QRectF(0, frame.height() / ratio - keyboard, frame.width() / ratio, keyboard),
            dark ? QColor("#3A3A3C") : QColor("#D1D3D9"));
    }
    if (!frame.save(path)) {
        std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
        ++g_failures;
    } else {
        std::printf("%s\n", qPrintable(path));
    }
}

void loginScreens(bool dark) {
    TempStore store;
    FixtureServer console;
    testing_support::integrations().servers =
        platform::ServerUrls{console.baseUrl(), console.baseUrl() + "/update/"};
    console.on("GET", "/api/system/config/site",
               FixtureServer::json(200, QStringLiteral(R"({"SITE_NAME":"Narvex 控制台",)"
                                                       R"("NOTICE":"欢迎使用 Narvex。",)"
                                                       R"("LOGO_URL":")")
                                                .toUtf8() +
                                            console.baseUrl().toUtf8() + "/logo.svg\"}"));
    console.on(
        "GET", "/logo.svg",
        FixtureServer::response(
            200, "image/svg+xml",
            R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64"><rect width="64" height="64" fill="#334155"/><path d="M18 46V18l28 28V18" fill="none" stroke="#F8FAFC" stroke-width="6" stroke-linecap="round" stroke-linejoin="round"/></svg>)"));
    console.on("POST", "/api/auth/sign-in/email",
               FixtureServer::json(401, R"({"message":"邮箱或密码错误"})"));
    console.on("POST", "/api/auth/email-otp/send-verification-otp", FixtureServer::json(200, "{}"));

    AppHarness harness;
    if (!check(harness.load(), "the app does not load") ||
        !check(harness.waitForPage("loginPage"), "no login page"))
        return;
    check(QTest::qWaitFor([&] { return harness.find("logoSvg") != nullptr; }, 5000), "no SVG logo");
    save(harness, "login-password", dark);

    harness.type(harness.find("emailField"), "ada@example.com");
    harness.type(harness.find("passwordField"), "secret");
    harness.tap(harness.find("submitButton"));
    check(harness.waitForItem("errorBox"), "no error box");
    save(harness, "login-error", dark);

    // A console that takes the sign-in and never answers: the failure as the user reads it
    // once nothing has moved for the stall limit (lowered from its 30 s to keep this quick).
    platform::setStallLimitForTesting(std::chrono::milliseconds(500));
    console.on("POST", "/api/auth/sign-in/email", FixtureServer::never());
    harness.tap(harness.find("submitButton"));
    check(QTest::qWaitFor([&] {
              QQuickItem* box = harness.find("errorBox");
              return box && box->property("text").toString() != QStringLiteral("邮箱或密码错误");
          }),
          "no error after the stall");
    save(harness, "login-stalled", dark);
    platform::setStallLimitForTesting(std::nullopt);

    harness.tap(harness.find("modeToggle"));
    harness.type(harness.find("nameField"), "Ada");
    save(harness, "login-register", dark);

    harness.tap(harness.find("tab_otp"));
    harness.tap(harness.find("sendButton"));
    check(QTest::qWaitFor([&] {
              QQuickItem* send = harness.find("sendButton");
              return send && send->property("text").toString().endsWith('s');
          }),
          "no countdown");
    save(harness, "login-code", dark);
}

// A signed-in app on its home screen, its configuration loaded, against a console that
// publishes the agent core's own version.
struct SignedIn {
    TempStore store;
    FixtureServer console;
    AppHarness harness;
    AgentService* agent = nullptr;

    bool open() {
        await(store.store().write("token", "node-token"));
        testing_support::integrations().servers =
            platform::ServerUrls{console.baseUrl(), console.baseUrl() + "/update/"};
        console.on("GET", "/update/VERSION", FixtureServer::response(200, "text/plain", "1.2.3\n"));
        FakeAgentCore::get().reset();
        if (!check(harness.load(), "the app does not load") ||
            !check(harness.waitForPage("homePage"), "no home page"))
            return false;
        agent = harness.app()->agentService();
        return check(QTest::qWaitFor([&] { return !agent->config().token.isEmpty(); }), "no token");
    }
};

// Lines of the kind the agent core writes, some long enough to wrap.
std::vector<std::string> sampleLog(int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        const int second = i % 60, minute = 20 + i / 60 % 40;
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "08:%02d:%02d.%03d", minute, second, (i * 37) % 1000);
        switch (i % 5) {
        case 0:
            lines.push_back(std::string(stamp) + " INFO  check-in succeeded: connected");
            break;
        case 1:
            lines.push_back(std::string(stamp) + " DEBUG keepalive sent to 203.0.113.1:443 (seq " +
                            std::to_string(4000 + i) + ")");
            break;
        case 2:
            lines.push_back(std::string(stamp) + " INFO  peer 198.51.100.7 reachable, rtt " +
                            std::to_string(18 + i % 11) + " ms");
            break;
        case 3:
            lines.push_back(
                std::string(stamp) +
                " WARN  route 10.8.0.0/16 via 192.0.2.10 replaced: the peer announced a "
                "shorter path through 198.51.100.7");
            break;
        default:
            lines.push_back(std::string(stamp) + " DEBUG traffic line " + std::to_string(i));
        }
    }
    return lines;
}

void homeScreens(bool dark) {
    SignedIn app;
    if (!app.open())
        return;
    AppHarness& harness = app.harness;
    FixtureServer& console = app.console;
    AgentService* agent = app.agent;
    save(harness, "home-stopped", dark);

    harness.tap(harness.find("addressBadge0"));
    check(harness.waitForItem("toastText"), "no toast");
    save(harness, "home-copied", dark, 0, Toast::Shown);

    harness.tap(harness.find("toggleButton"));
    check(QTest::qWaitFor([&] { return agent->isRunning(); }), "the agent does not run");
    save(harness, "home-connecting", dark);

    FakeAgentCore::get().statusAnswer = R"({"running":true,"connected":true})";
    AgentService::TestSeam::pollStatus(*agent);
    save(harness, "home-connected", dark);

    FakeAgentCore::get().queuedLogs = sampleLog(1000);
    AgentService::TestSeam::pollLogs(*agent);
    harness.tap(harness.find("settingsButton"));
    check(harness.waitForPushed("configPage"), "no settings page");
    save(harness, "settings", dark);

    harness.tap(harness.find("logRow"));
    check(harness.waitForPushed("logPage"), "no log page");
    // Scrolled back a little, as a reader does: the way back to the newest line shows.
    QQuickItem* list = harness.find("logList");
    list->setProperty("following", false);
    list->setProperty("contentY", list->property("contentY").toReal() - 240);
    check(harness.waitForItem("latestButton"), "no way back to the newest line");
    save(harness, "log", dark);
    harness.tap(harness.find("backButton"));
    check(harness.waitForPushed("configPage"), "not back on the settings page");

    console.on("GET", "/update/VERSION", FixtureServer::response(200, "text/plain", "1.3.0\n"));
    harness.tap(harness.find("checkRow"));
    check(harness.waitForItem("updateText"), "no update dialog");
    save(harness, "update-dialog", dark);
    agent->stop();
}

// A 320-wide phone with three addresses, connected: the badges wrap in centred rows.
void narrowHome(bool dark) {
    testing_support::integrations().interfaces = std::make_unique<FixedInterfaces>([] {
        return QList<QHostAddress>{QHostAddress("192.0.2.10"), QHostAddress("198.51.100.7"),
                                   QHostAddress("203.0.113.25")};
    });
    SignedIn app;
    if (!app.open())
        return;
    AppHarness& harness = app.harness;
    AgentService* agent = app.agent;
    harness.window()->setWidth(320);
    harness.window()->setHeight(640);
    check(harness.waitForItem("addressBadge2"), "no third address");
    FakeAgentCore::get().statusAnswer = R"({"running":true,"connected":true})";
    harness.tap(harness.find("toggleButton"));
    check(QTest::qWaitFor([&] { return agent->isRunning(); }), "the agent does not run");
    AgentService::TestSeam::pollStatus(*agent);
    save(harness, "home-narrow", dark);
    agent->stop();
}

// The app's servers, with a console that names its site and shows a notice.
void serveBrandedSite(FixtureServer& console) {
    testing_support::integrations().servers =
        platform::ServerUrls{console.baseUrl(), console.baseUrl() + "/update/"};
    console.on("GET", "/api/system/config/site",
               FixtureServer::json(200, QStringLiteral(R"({"SITE_NAME":"Narvex 控制台",)"
                                                       R"("NOTICE":"欢迎使用 Narvex。"})")
                                            .toUtf8()));
}

// The smallest phone with text at twice its size: the registration form with its error under a
// site notice, and home with its addresses.
void largeText(bool dark) {
    qputenv("NARVEX_TEXT_SCALE", "2");
    {
        TempStore store;
        FixtureServer console;
        serveBrandedSite(console);
        AppHarness harness;
        if (check(harness.load(), "the app does not load") &&
            check(harness.waitForPage("loginPage"), "no login page")) {
            harness.window()->resize(320, 568);
            check(harness.waitForItem("noticeBox"), "no notice");
            // Below the fold with large text: pressed as a screen reader would.
            QMetaObject::invokeMethod(harness.find("modeToggle"), "clicked");
            check(harness.waitForItem("nameField"), "no registration form");
            harness.type(harness.find("emailField"), "ada@example.com");
            QMetaObject::invokeMethod(harness.find("submitButton"), "clicked");
            check(harness.waitForItem("errorBox"), "no error box");
            save(harness, "login-register-large", dark);
        }
    }
    {
        // Three addresses: the circle gives way and the badges scroll, the control stays in view.
        testing_support::integrations().interfaces = std::make_unique<FixedInterfaces>([] {
            return QList<QHostAddress>{QHostAddress("192.0.2.10"), QHostAddress("198.51.100.7"),
                                       QHostAddress("203.0.113.25")};
        });
        SignedIn app;
        if (app.open()) {
            app.harness.window()->resize(320, 568);
            check(app.harness.waitForItem("addressBadge2"), "no third address");
            save(app.harness, "home-large", dark);
        }
    }
    qunsetenv("NARVEX_TEXT_SCALE");
}

// The login screen on the smallest phone with the keyboard up under the password field.
void keyboardUp(bool dark) {
    TempStore store;
    FixtureServer console;
    serveBrandedSite(console);
    constexpr int keyboard = 260;
    FakeKeyboard input(QSize(320, 568), keyboard);
    AppHarness harness;
    if (!check(harness.load(), "the app does not load") ||
        !check(harness.waitForPage("loginPage"), "no login page"))
        return;
    harness.window()->resize(320, 568);
    check(harness.waitForItem("noticeBox"), "no notice");
    harness.type(harness.find("emailField"), "ada@example.com");
    harness.tap(harness.find("passwordField"));
    check(QTest::qWaitFor([] { return QGuiApplication::inputMethod()->isVisible(); }),
          "no keyboard");
    save(harness, "login-keyboard", dark, keyboard);
}

// Turned on its side, at one and a half times the text size, with the margins of a phone
// turned (the notch at the side, the home indicator below): home with three addresses, the
// control beside the status; the registration form beside the site's title and notice.
void sideways(bool dark) {
    WindowInsets::setMarginsSource([](const QWindow*) { return QMargins(47, 0, 47, 21); });
    qputenv("NARVEX_TEXT_SCALE", "1.5");
    {
        testing_support::integrations().interfaces = std::make_unique<FixedInterfaces>([] {
            return QList<QHostAddress>{QHostAddress("192.0.2.10"), QHostAddress("198.51.100.7"),
                                       QHostAddress("203.0.113.25")};
        });
        SignedIn app;
        if (app.open()) {
            app.harness.window()->resize(568, 320);
            check(app.harness.waitForItem("addressBadge2"), "no third address");
            save(app.harness, "home-sideways", dark);
        }
    }
    {
        TempStore store;
        FixtureServer console;
        serveBrandedSite(console);
        AppHarness harness;
        if (check(harness.load(), "the app does not load") &&
            check(harness.waitForPage("loginPage"), "no login page")) {
            harness.window()->resize(844, 390);
            check(harness.waitForItem("noticeBox"), "no notice");
            QMetaObject::invokeMethod(harness.find("modeToggle"), "clicked");
            check(harness.waitForItem("nameField"), "no registration form");
            save(harness, "login-register-sideways", dark);
        }
    }
    qunsetenv("NARVEX_TEXT_SCALE");
    WindowInsets::setMarginsSource({});
}

// The code form on the smallest phone with the keyboard up under the e-mail field: "发送", the
// button that acts on it, stays above the keyboard.
void codeKeyboardUp(bool dark) {
    TempStore store;
    FixtureServer console;
    serveBrandedSite(console);
    constexpr int keyboard = 260;
    FakeKeyboard input(QSize(320, 568), keyboard);
    AppHarness harness;
    if (!check(harness.load(), "the app does not load") ||
        !check(harness.waitForPage("loginPage"), "no login page"))
        return;
    harness.window()->resize(320, 568);
    check(harness.waitForItem("noticeBox"), "no notice");
    harness.tap(harness.find("tab_otp"));
    check(harness.waitForItem("sendButton"), "no code form");
    harness.type(harness.find("emailField"), "ada@example.com");
    check(QTest::qWaitFor([] { return QGuiApplication::inputMethod()->isVisible(); }),
          "no keyboard");
    save(harness, "login-code-keyboard", dark, keyboard);
}

// With less motion asked for: a sign-in under way shows a still busy mark in "登录", and home
// connecting shows its icon standing still.
void reducedMotion(bool dark) {
    qputenv("NARVEX_REDUCE_MOTION", "1");
    {
        TempStore store;
        FixtureServer console;
        serveBrandedSite(console);
        console.on("POST", "/api/auth/sign-in/email", FixtureServer::never());
        AppHarness harness;
        if (check(harness.load(), "the app does not load") &&
            check(harness.waitForPage("loginPage"), "no login page")) {
            harness.window()->resize(320, 568);
            check(harness.waitForItem("noticeBox"), "no notice");
            harness.type(harness.find("emailField"), "ada@example.com");
            harness.type(harness.find("passwordField"), "secret");
            harness.tap(harness.find("submitButton"));
            check(harness.waitForItem("stillBusyMark"), "no still busy mark");
            save(harness, "login-busy-reduced-motion", dark);
        }
    }
    {
        SignedIn app;
        if (app.open()) {
            app.harness.window()->resize(320, 568);
            QMetaObject::invokeMethod(app.harness.find("toggleButton"), "clicked");
            check(QTest::qWaitFor([&] { return app.agent->isRunning(); }),
                  "the agent does not run");
            save(app.harness, "home-connecting-reduced-motion", dark);
            app.agent->stop();
        }
    }
    qunsetenv("NARVEX_REDUCE_MOTION");
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // Documentation addresses, so the pictures show no real machine's network.
    testing_support::integrations().interfaces = std::make_unique<FixedInterfaces>([] {
        return QList<QHostAddress>{QHostAddress("192.0.2.10"), QHostAddress("198.51.100.7")};
    });
    if (argc != 2) {
        std::fprintf(stderr, "usage: narvex_screenshots OUTPUT_DIR\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);
    for (bool dark : {false, true}) {
        AppHarness::setDarkPalette(dark);
        loginScreens(dark);
        homeScreens(dark);
        narrowHome(dark);
        largeText(dark);
        keyboardUp(dark);
        sideways(dark);
        codeKeyboardUp(dark);
        reducedMotion(dark);
        testing_support::integrations().interfaces = std::make_unique<FixedInterfaces>([] {
            return QList<QHostAddress>{QHostAddress("192.0.2.10"), QHostAddress("198.51.100.7")};
        });
    }
    return g_failures == 0 ? 0 : 1;
}
