#include "kit/accessibility.h"
#include "kit/announcer.h"
#include "kit/icon_font.h"
#include "kit/motion.h"
#include "narvex_app.h"
#include "platform/error_report.h"
#include "platform/integrations.h"
#include "platform/key_value_store.h"
#include "platform/peak_memory.h"
#include "platform/reduce_motion.h"
#include "platform/screen_reader.h"
#include "platform/secret_store.h"
#include "platform/tls_trust.h"
#include "services/keys.h"
#include "services/tessal_ffi.h"

#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>

Q_IMPORT_QML_PLUGIN(NarvexPlugin)
Q_IMPORT_QML_PLUGIN(Narvex_KitPlugin)
Q_IMPORT_QML_PLUGIN(Narvex_TextScalePlugin)

namespace {

void registerIntegrations() {
    // A failed registration is logged and start-up goes on.
    try {
        auto store = std::make_unique<platform::SecureKeyValueStore>(
            std::make_unique<platform::SettingsStore>(platform::SettingsStore::defaultFilePath()),
            std::make_unique<platform::KeychainBackend>(QStringLiteral("narvex")),
            QSet<QString>{QLatin1String(stored::kToken), QLatin1String(stored::kAuthCookies)});
        // The first screen depends on these: their secret store round trips run while the
        // views are built instead of after. The start-up check still reads them in its order.
        store->prefetch({QLatin1String(stored::kAuthCookies), QLatin1String(stored::kToken)});
        platform::registerKeyValueStore(std::move(store));
    } catch (const std::exception& e) {
        qCWarning(lcNarvex) << "Cannot register the key-value store:" << e.what();
    }
    try {
        platform::registerUrlOpener(std::make_unique<platform::SystemUrlOpener>());
    } catch (const std::exception& e) {
        qCWarning(lcNarvex) << "Cannot register the URL opener:" << e.what();
    }
}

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

// The composition root of the process: the platform integrations are registered here, then the
// root state, which owns the services, and the view it hands them to.
int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("narvex"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Narvex"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
#ifndef Q_OS_IOS
    // Text that names no face of its own (what Qt lays out on the way, before a text's font is
    // complete) takes the theme's face at the platform's size: fontconfig's default face would
    // be opened for it alone. iOS's default is already the theme's face.
    QFont font = QGuiApplication::font();
    font.setFamilies({QStringLiteral("Noto Sans CJK SC")});
    QGuiApplication::setFont(font);
#endif

    registerIntegrations();
#ifdef Q_OS_IOS
    // VoiceOver speaks announcements itself; elsewhere the kit's own way serves.
    Announcer::setNative(&platform::announceToScreenReader);
#endif
    platform::followReduceMotion(&app, &Motion::setSystemReduced);
    platform::trustBuildCaCertificates();
    kit::registerIconFont();
    try {
        TessalFFI::instance();
    } catch (const std::exception& e) {
        qCCritical(lcNarvex) << e.what();
        return 1;
    }

    // The root state owns the services; the view, which uses them, goes first.
    NarvexAppState root;
    QQmlApplicationEngine engine;
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    if (!root.load(engine))
        return 1;
    kit::installAccessibility();

    const QString screenshot = qEnvironmentVariable("NARVEX_SCREENSHOT");
    if (auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        window && !screenshot.isEmpty())
        saveScreenshotsTo(screenshot, window);

    if (qEnvironmentVariableIsSet("NARVEX_BENCH_FIRST_FRAME")) {
        if (auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst()))
            reportFirstScreenFrame(window);
    }

    if (qEnvironmentVariableIsSet("NARVEX_BENCH_FRAMES")) {
        if (auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst()))
            reportFrameTimes(window);
    }

    return app.exec();
}
