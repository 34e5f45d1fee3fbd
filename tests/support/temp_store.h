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
    explicit SlowStore(platform::KeyValueStore& inner) : _inner(inner) {}
    std::chrono::milliseconds delay{0};

    QCoro::Task<std::optional<QString>> read(QString key) override {
        co_await QCoro::sleepFor(delay);
        co_return co_await _inner.read(std::move(key));
    }
    QCoro::Task<> write(QString key, QString value) override {
        co_await QCoro::sleepFor(delay);
        co_await _inner.write(std::move(key), std::move(value));
    }
    QCoro::Task<> remove(QString key) override {
        co_await QCoro::sleepFor(delay);
        co_await _inner.remove(std::move(key));
    }

private:
    platform::KeyValueStore& _inner;
};

// Registers a fresh settings store in a temporary folder as the app's key-value store for the
// life of this object.
class TempStore {
public:
    TempStore() {
        auto store = std::make_unique<platform::SettingsStore>(_dir.filePath("store.ini"));
        _store = store.get();
        platform::registerKeyValueStore(std::move(store));
    }
    ~TempStore() { platform::registerKeyValueStore(nullptr); }
    platform::SettingsStore& store() { return *_store; }
    // Puts a SlowStore in front of this one as the app's store and hands it back; the settings
    // store itself stays reachable through store().
    SlowStore& slowDown() {
        _owned = std::make_unique<platform::SettingsStore>(_dir.filePath("store.ini"));
        _store = _owned.get();
        auto slow = std::make_unique<SlowStore>(*_owned);
        SlowStore* raw = slow.get();
        platform::registerKeyValueStore(std::move(slow));
        return *raw;
    }
    QString path() const { return _dir.path(); }

private:
    QTemporaryDir _dir;
    platform::SettingsStore* _store = nullptr;
    std::unique_ptr<platform::SettingsStore> _owned; // behind a SlowStore
};
