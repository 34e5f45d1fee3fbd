#include "dev_hooks.h"

#include "platform/peak_memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <memory>

namespace {

// Development aid for display-less runs: NARVEX_SCREENSHOT names a PNG that is refreshed every
// few seconds with what the window shows.
void saveScreenshotsTo(const QString& path, QQuickWindow* window) {
    auto* timer = new QTimer(window);
    timer->setInterval(2000);
    QObject::connect(timer, &QTimer::timeout, window,
                     [window, path] { window->grabWindow().save(path); });
    timer->start();
}

// Benchmark hook: with NARVEX_BENCH_FIRST_FRAME set, the app prints one line when the first
// frame of the login or home screen has been shown, with its peak resident memory, and quits.
void reportFirstScreenFrame(QQuickWindow* window) {
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [window] {
        auto* stack = window->findChild<QObject*>(QStringLiteral("navigation"));
        auto* page = stack ? stack->property("currentItem").value<QObject*>() : nullptr;
        const QString name = page ? page->objectName() : QString();
        if (name != QLatin1String("loginPage") && name != QLatin1String("homePage"))
            return;
        const QByteArray peak = platform::peakResidentKb();
        std::printf("first-frame %s peak_kb=%s\n", qPrintable(name), peak.constData());
        std::fflush(stdout);
        QCoreApplication::quit();
    });
}

// Measures each frame from the start of its synchronisation to its swap and prints, every second
// while frames come, the count so far, the longest and how many took more than 16 ms (a
// benchmark's figures, for the screen-reader stress run of tests/a11y and by hand; the app is
// usually ended by a signal, so there is no last word at exit).
void reportFrameTimes(QQuickWindow* window) {
    // Written on the render thread, read on this one: figures to print, not to decide on.
    struct Frames {
        QElapsedTimer clock;
        std::atomic<qint64> longestUs = 0;
        std::atomic<int> count = 0;
        std::atomic<int> over16 = 0;
        int printed = 0;
    };
    auto frames = std::make_shared<Frames>();
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window, [frames] { frames->clock.start(); },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [frames] {
            if (!frames->clock.isValid())
                return;
            const qint64 us = frames->clock.nsecsElapsed() / 1000;
            if (us > frames->longestUs)
                frames->longestUs = us;
            if (us > 16000)
                ++frames->over16;
            ++frames->count;
        },
        Qt::DirectConnection);
    auto* report = new QTimer(window);
    QObject::connect(report, &QTimer::timeout, window, [frames] {
        if (frames->count == frames->printed)
            return;
        frames->printed = frames->count;
        std::printf("frames %d longest_ms=%.1f over_16ms=%d\n", frames->printed,
                    double(frames->longestUs) / 1000, frames->over16.load());
        std::fflush(stdout);
    });
    report->start(1000);
}

} // namespace

void installDevelopmentHooks(QQuickWindow* window) {
    const QString screenshot = qEnvironmentVariable("NARVEX_SCREENSHOT");
    if (!screenshot.isEmpty())
        saveScreenshotsTo(screenshot, window);
    if (qEnvironmentVariableIsSet("NARVEX_BENCH_FIRST_FRAME"))
        reportFirstScreenFrame(window);
    if (qEnvironmentVariableIsSet("NARVEX_BENCH_FRAMES"))
        reportFrameTimes(window);
}
