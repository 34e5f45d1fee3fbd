#pragma once

#include "app_harness.h"
#include "await.h"
#include "platform/secret_store.h"
#include "services/keys.h"
#include "test_integrations.h"

#include <QQuickItem>
#include <QSet>
#include <QTemporaryDir>

// What the journeys through the whole app share, whichever console they walk against.
namespace testing_support {

// The app's own store in `home`, opened afresh as a new process would open it: the settings
// file beside the session's secret service, under a service name of the test's own.
inline void openAppStore(const QTemporaryDir& home, const QString& keychainService) {
    integrations().store = std::make_unique<platform::SecureKeyValueStore>(
        std::make_unique<platform::SettingsStore>(home.filePath("data/store.ini")),
        std::make_unique<platform::KeychainBackend>(keychainService),
        QSet<QString>{QLatin1String(stored::kToken), QLatin1String(stored::kAuthCookies)});
}

// A stored value as the app reads it, "<absent>" for none.
inline QString storedValue(const QString& key) {
    return await(integrations().keyValueStore().read(key)).value_or(QStringLiteral("<absent>"));
}

// The text of a shown item, or a word naming the item that does not show.
inline QString textOf(const AppHarness& app, const QString& objectName) {
    QQuickItem* item = app.find(objectName);
    return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(objectName);
}

} // namespace testing_support
