// The log screen on the real views offscreen (software rendering, as the tests draw):
//  1. opening it over settings with a full list (1000 lines) against an empty one: from the tap
//     on the settings row to the first frame that shows the screen; medians of interleaved runs;
//  2. lines arriving on a full list that follows the newest line, 100 a second, once as ten lines
//     every 100 ms and once as the real poll's one batch a second: for every arrival, the
//     interface thread's work from handing the lines over to the frame that shows them; medians
//     and the worst frame.
// Usage: bench_log_screen [RUNS] [SECONDS]
#include "app_harness.h"
#include "await.h"
#include "fake_agent_core.h"
#include "fixture_server.h"
#include "narvex_app.h"
#include "platform/integrations.h"
#include "services/agent_service.h"
#include "temp_store.h"
#include "test_integrations.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using testing_support::await;

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double worst(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

std::vector<std::string> lines(int from, int count) {
    std::vector<std::string> out;
    for (int i = from; i < from + count; ++i) {
        out.push_back(
            "08:20:" + std::to_string(i % 60) +
            " INFO  peer 198.51.100.7 reachable, "
            "rtt " +
            std::to_string(i % 40) + " ms, keepalive seq " + std::to_string(i) +
            (i % 4 == 0 ? " (route 10.8.0.0/16 via 192.0.2.10 replaced: a shorter path)" : ""));
    }
    return out;
}

// One signed-in app on its settings screen; the store is the caller's, shared by every app.
struct App {
    AppHarness harness;
    AgentService* agent = nullptr;
    int next = 0;

    bool open() {
        FakeAgentCore::get().reset();
        if (!harness.load() || !harness.waitForPage("homePage"))
            return false;
        agent = harness.app()->agentService();
        harness.tap(harness.find("settingsButton"));
        return harness.waitForPushed("configPage");
    }
    // The lines the scripted core hands out at the next poll (made outside any timing).
    void queue(int count) {
        FakeAgentCore::get().reset(); // the scripted core's answer arena starts empty again
        FakeAgentCore::get().queuedLogs = lines(next, count);
        next += count;
    }
    void feed(int count) {
        queue(count);
        AgentService::TestSeam::pollLogs(*agent);
    }
    // Fills the ring to exactly `count` lines (it only grows, so a fresh app for fewer lines).
    void fillTo(int count) {
        if (count > static_cast<int>(agent->logs().size()))
            feed(count - static_cast<int>(agent->logs().size()));
    }
};

// Every figure is the interface thread's work for one frame, done at once: the change (a tap,
// lines handed over), then the frame drawn with polish (the list's layout and its new rows), sync
// and render. `grabWindow` draws the whole window, so each frame is a full repaint: an upper
// bound of what the screen costs.
template <typename Change> double timedFrame(QQuickWindow* window, Change change) {
    QElapsedTimer clock;
    clock.start();
    change();
    const QImage frame = window->grabWindow();
    const double ms = clock.nsecsElapsed() / 1e6;
    return frame.isNull() ? -1 : ms;
}

// The tap on the settings row to the first frame of the log screen.
double openOnce(App& app) {
    const double ms =
        timedFrame(app.harness.window(), [&] { app.harness.tap(app.harness.find("logRow")); });
    if (app.harness.currentPageName() != "logPage")
        return -1;
    // Back to settings, settled, for the next run.
    app.harness.waitForPushed("logPage");
    app.harness.tap(app.harness.find("backButton"));
    app.harness.waitForPushed("configPage");
    return ms;
}

// Lines arrive on the real rhythm (a timer); each arrival's frame is timed.
std::vector<double> streamFor(App& app, int seconds, int batch, int periodMs) {
    std::vector<double> frames;
    QTimer feeder;
    feeder.setInterval(periodMs);
    QObject::connect(&feeder, &QTimer::timeout, app.harness.window(), [&] {
        app.queue(batch);
        frames.push_back(timedFrame(app.harness.window(),
                                    [&] { AgentService::TestSeam::pollLogs(*app.agent); }));
    });
    feeder.start();
    QTest::qWait(seconds * 1000);
    feeder.stop();
    return frames;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication qapp(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    // The home screen's update check finds the version it runs: no dialog, no toast.
    FixtureServer console;
    console.on("GET", "/update/VERSION", FixtureServer::response(200, "text/plain", "1.2.3\n"));
    testing_support::integrations().servers =
        platform::ServerUrls{console.baseUrl(), console.baseUrl() + "/update/"};

    TempStore store;
    await(store.store().write("token", "bench-token"));

    std::vector<double> empty, full;
    {
        App withNone;
        App withAll;
        if (!withNone.open() || !withAll.open()) {
            std::fprintf(stderr, "bench_log_screen: the app does not reach settings\n");
            return 1;
        }
        withAll.fillTo(1000);
        openOnce(withNone); // the first opening compiles the screen; not counted
        openOnce(withAll);
        for (int i = 0; i < runs; ++i) {
            empty.push_back(openOnce(withNone));
            full.push_back(openOnce(withAll));
        }
    }
    std::printf("open the log screen, %d runs each (medians):\n", runs);
    std::printf("  no lines:   %6.1f ms\n", median(empty));
    std::printf("  1000 lines: %6.1f ms  (%.2fx)\n", median(full), median(full) / median(empty));

    App app;
    if (!app.open())
        return 1;
    app.fillTo(1000);
    app.harness.tap(app.harness.find("logRow"));
    app.harness.waitForPushed("logPage");
    std::printf("100 lines a second on a full, following list, %d s each:\n", seconds);
    const struct {
        const char* name;
        int batch, periodMs;
    } shapes[] = {{"10 lines every 100 ms", 10, 100}, {"100 lines once a second", 100, 1000}};
    for (const auto& shape : shapes) {
        const std::vector<double> frames = streamFor(app, seconds, shape.batch, shape.periodMs);
        std::printf("  %-24s %3zu frames, median %5.1f ms, worst %5.1f ms\n", shape.name,
                    frames.size(), median(frames), worst(frames));
    }
    if (app.harness.find("logList")->property("atYEnd").toBool() == false)
        std::printf("  (the list stopped following the newest line)\n");
    return 0;
}
