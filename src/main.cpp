#include "platform/error_report.h"
#include "platform/integrations.h"
#include "platform/key_value_store.h"
#include "platform/secret_store.h"
#include "services/tessal_ffi.h"

#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <exception>

Q_IMPORT_QML_PLUGIN(NarvexPlugin)

namespace {

void registerIntegrations() {
    // A failed registration is logged and start-up goes on.
    try {
        platform::registerKeyValueStore(std::make_unique<platform::SecureKeyValueStore>(
            std::make_unique<platform::SettingsStore>(platform::SettingsStore::defaultFilePath()),
            std::make_unique<platform::KeychainBackend>(QStringLiteral("narvex")),
            QSet<QString>{QStringLiteral("token"), QStringLiteral("auth_cookies")}));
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

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("narvex"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Narvex"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    registerIntegrations();
    try {
        TessalFFI::instance();
    } catch (const std::exception& e) {
        qCCritical(lcNarvex) << e.what();
        return 1;
    }

    QQmlApplicationEngine engine;
    // The QML module lives at qrc:/Narvex; Qt 6.4 does not look there by itself.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Narvex/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;

    const QString screenshot = qEnvironmentVariable("NARVEX_SCREENSHOT");
    if (auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        window && !screenshot.isEmpty())
        saveScreenshotsTo(screenshot, window);

    return app.exec();
}
