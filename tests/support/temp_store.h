#pragma once

#include "platform/integrations.h"
#include "platform/key_value_store.h"

#include <QTemporaryDir>
#include <memory>

// Registers a fresh settings store in a temporary folder as the app's key-value store for the
// life of this object.
class TempStore {
public:
    TempStore() {
        auto store = std::make_unique<platform::SettingsStore>(m_dir.filePath("store.ini"));
        m_store = store.get();
        platform::registerKeyValueStore(std::move(store));
    }
    ~TempStore() { platform::registerKeyValueStore(nullptr); }
    platform::SettingsStore& store() { return *m_store; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    platform::SettingsStore* m_store = nullptr;
};
