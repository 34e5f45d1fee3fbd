#include "kit/accessibility.h"
#include "kit/icon_font.h"
#include "narvex_app.h"
#include "platform/error_report.h"
#include "platform/integrations.h"
#include "platform/key_value_store.h"
#include "platform/peak_memory.h"
#include "platform/secret_store.h"
#include "platform/tls_trust.h"
#include "services/keys.h"
#include "services/tessal_ffi.h"

#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>
#include <exception>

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

} // namespace

// The composition root of the process: the platform integrations are registered here, then the
// root state, which owns the services, and the view it hands them to.
int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("narvex"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Narvex"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    registerIntegrations();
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

    return app.exec();
}
