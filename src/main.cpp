#include "dev_hooks.h"
#include "kit/accessibility.h"
#include "kit/announcer.h"
#include "kit/motion.h"
#include "narvex_app.h"
#include "platform/error_report.h"
#include "platform/integrations.h"
#include "platform/key_value_store.h"
#include "platform/reduce_motion.h"
#include "platform/screen_reader.h"
#include "platform/secret_store.h"
#include "platform/tls_trust.h"
#include "services/keys.h"

#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <exception>
#include <memory>

Q_IMPORT_QML_PLUGIN(NarvexPlugin)
Q_IMPORT_QML_PLUGIN(Narvex_KitPlugin)
Q_IMPORT_QML_PLUGIN(Narvex_TextScalePlugin)

namespace {

void makeIntegrations(platform::Integrations& integrations) {
    // A part that cannot be made is logged and start-up goes on.
    try {
        auto store = std::make_unique<platform::SecureKeyValueStore>(
            std::make_unique<platform::SettingsStore>(platform::SettingsStore::defaultFilePath()),
            std::make_unique<platform::KeychainBackend>(QStringLiteral("narvex")),
            QSet<QString>{QLatin1String(stored::kToken), QLatin1String(stored::kAuthCookies)});
        // The first screen depends on these: their secret store round trips run while the
        // views are built instead of after. The start-up check still reads them in its order.
        store->prefetch({QLatin1String(stored::kAuthCookies), QLatin1String(stored::kToken)});
        integrations.store = std::move(store);
    } catch (const std::exception& e) {
        qCWarning(lcNarvex) << "Cannot make the key-value store:" << e.what();
    }
    try {
        integrations.urlOpener = std::make_unique<platform::SystemUrlOpener>();
    } catch (const std::exception& e) {
        qCWarning(lcNarvex) << "Cannot make the URL opener:" << e.what();
    }
}

} // namespace

// The composition root of the process: the platform integrations are made here, then the root
// state, which owns the services and hands them the integrations, and the view it hands the
// services to.
int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("narvex"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Narvex"));
    // The one locale the app declares, whatever the device's region. Its own texts are fixed
    // Chinese and read no locale; what Qt formats by the default locale (a number or a date put
    // in text with QLocale, QML's toLocaleString) then reads the same on every device.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
#ifndef Q_OS_IOS
    // Text that names no face of its own (what Qt lays out on the way, before a text's font is
    // complete) takes the theme's face at the platform's size: fontconfig's default face would
    // be opened for it alone. iOS's default is already the theme's face.
    QFont font = QGuiApplication::font();
    font.setFamilies({QStringLiteral("Noto Sans CJK SC")});
    QGuiApplication::setFont(font);
#endif

    platform::Integrations integrations;
    makeIntegrations(integrations);
    platform::followReduceMotion(&app, &Motion::setSystemReduced);
    platform::trustBuildCaCertificates();
    // The root state owns the services; the view, which uses them, goes first.
    std::unique_ptr<NarvexAppState> root;
    try {
        root = std::make_unique<NarvexAppState>(integrations);
    } catch (const std::exception& e) {
        qCCritical(lcNarvex) << e.what();
        return 1;
    }
    QQmlEngine engine;
#ifdef Q_OS_IOS
    // VoiceOver speaks announcements itself; elsewhere the kit's own way serves.
    new Announcer(&platform::announceToScreenReader, &engine);
#else
    new Announcer({}, &engine);
#endif
    const std::unique_ptr<QQuickWindow> window = root->load(engine);
    if (!window)
        return 1;
    kit::installAccessibility();

#ifdef NARVEX_DEV_HOOKS
    installDevelopmentHooks(window.get());
#endif

    return app.exec();
}
