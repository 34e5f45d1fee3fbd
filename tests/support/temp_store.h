#pragma once

#include "platform/integrations.h"
#include "platform/key_value_store.h"

#include <QCoro/QCoroTimer>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

// A store that answers every operation `delay` late, like a secret store that asks a daemon.
class SlowStore final : public platform::KeyValueStore {
public:
    explicit SlowStore(platform::KeyValueStore& inner) : m_inner(inner) {}
    std::chrono::milliseconds delay{0};

    QCoro::Task<std::optional<QString>> read(QString key) override {
        co_await QCoro::sleepFor(delay);
        co_return co_await m_inner.read(std::move(key));
    }
    QCoro::Task<> write(QString key, QString value) override {
        co_await QCoro::sleepFor(delay);
        co_await m_inner.write(std::move(key), std::move(value));
    }
    QCoro::Task<> remove(QString key) override {
        co_await QCoro::sleepFor(delay);
        co_await m_inner.remove(std::move(key));
    }

private:
    platform::KeyValueStore& m_inner;
};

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
    // Puts a SlowStore in front of this one as the app's store and hands it back; the settings
    // store itself stays reachable through store().
    SlowStore& slowDown() {
        m_owned = std::make_unique<platform::SettingsStore>(m_dir.filePath("store.ini"));
        m_store = m_owned.get();
        auto slow = std::make_unique<SlowStore>(*m_owned);
        SlowStore* raw = slow.get();
        platform::registerKeyValueStore(std::move(slow));
        return *raw;
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    platform::SettingsStore* m_store = nullptr;
    std::unique_ptr<platform::SettingsStore> m_owned; // behind a SlowStore
};
