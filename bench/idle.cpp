// What the app costs while nothing happens: the real views offscreen on the home screen, the
// agent connected (the stand-in core checking in with the real dev console, both polls running),
// then counted: the frames drawn over a quiet spell (none is the goal), and the CPU time this
// process spends per minute (interface thread, polls and the stand-in core's own threads).
// Usage: bench_idle [QUIET_SECONDS] [CPU_SECONDS]
#include "app_harness.h"
#include "await.h"
#include "dev_console_process.h"
#include "narvex_app.h"
#include "platform/http.h"
#include "platform/integrations.h"
#include "platform/json.h"
#include "temp_store.h"
#include "test_integrations.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using testing_support::await;

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

QString textOf(AppHarness& app, const char* name) {
    QQuickItem* item = app.find(name);
    return item ? item->property("text").toString() : QString();
}

// What is measured waits in a plain event loop: QTest::qWait wakes every 10 ms to look at its
// clock, which would be most of what an idle app costs.
void idleFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication qapp(argc, argv);
    const int quietSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int cpuWindow = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;

    DevConsoleProcess console;
    if (!console.start()) {
        std::fprintf(stderr, "bench_idle: %s\n", qPrintable(console.error()));
        return 1;
    }
    testing_support::integrations().servers =
        platform::ServerUrls{console.baseUrl(), console.baseUrl() + "/update/"};
    TempStore store;

    platform::Json account = platform::Json::object();
    account["email"] = "idle@example.com";
    account["password"] = "long password";
    account["name"] = "Idle";
    const auto signUp = await(
        platform::httpPost(QUrl(console.baseUrl() + "/api/auth/sign-up/email"),
                           {{"Content-Type", "application/json"}}, platform::writeJson(account)));
    if (signUp.status != 200)
        return 1;

    AppHarness app;
    if (!app.load() || !app.waitForPage("loginPage"))
        return 1;
    app.type(app.find("emailField"), "idle@example.com");
    app.type(app.find("passwordField"), "long password");
    app.pressEnter(app.find("passwordField"));
    if (!app.waitForPage("homePage"))
        return 1;
    // The agent's configuration reloads after the sign-in; a start before it is in is refused.
    AgentService* agent = app.app()->agentService();
    if (!QTest::qWaitFor([&] { return !agent->config().token.isEmpty(); }, 10000))
        return 1;
    // The home screen's own update check answers "up to date": no dialog stays open.
    app.tap(app.find("toggleButton"));
    if (!QTest::qWaitFor([&] { return textOf(app, "statusText") == "已连接"; }, 20000)) {
        std::fprintf(stderr, "bench_idle: the agent does not connect\n");
        return 1;
    }
    // Let the state change's 400 ms animations and any toast run out.
    static_cast<void>(QTest::qWaitFor([&] { return !app.find("toastText"); }, 8000));
    idleFor(1000);

    int frames = 0;
    QObject::connect(app.window(), &QQuickWindow::frameSwapped, [&] { ++frames; });
    idleFor(quietSeconds * 1000);
    const int quietFrames = frames;

    const double before = cpuSeconds();
    idleFor(cpuWindow * 1000);
    const double perMinute = (cpuSeconds() - before) * 60.0 / cpuWindow;
    const bool stillConnected = textOf(app, "statusText") == "已连接";

    std::printf("home screen, connected, idle:\n");
    std::printf("  frames drawn in %d s:  %d\n", quietSeconds, quietFrames);
    std::printf("  CPU time per minute:   %.2f s (%.2f%% of one core), measured over %d s\n",
                perMinute, perMinute / 60.0 * 100.0, cpuWindow);
    if (!stillConnected)
        std::printf("  (the agent left the connected state during the measurement)\n");
    agent->stop();
    return 0;
}
