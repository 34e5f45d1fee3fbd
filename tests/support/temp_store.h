#pragma once

#include "platform/integrations.h"
#include "platform/key_value_store.h"
#include "test_integrations.h"

#include <QCoro/QCoroTimer>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

// A store that answers every operation `delay` late, like a secret store that asks a daemon. An
// operation still waiting when the store is replaced ends on the inner store it started with.
class SlowStore final : public platform::KeyValueStore {
public:
    explicit SlowStore(std::shared_ptr<platform::KeyValueStore> inner)
        : m_inner(std::move(inner)) {}
    std::chrono::milliseconds delay{0};

    QCoro::Task<std::optional<QString>> read(QString key) override {
        return [](auto inner, auto delay, QString key) -> QCoro::Task<std::optional<QString>> {
            co_await QCoro::sleepFor(delay);
            co_return co_await inner->read(std::move(key));
        }(m_inner, delay, std::move(key));
    }
    QCoro::Task<> write(QString key, QString value) override {
        return [](auto inner, auto delay, QString key, QString value) -> QCoro::Task<> {
            co_await QCoro::sleepFor(delay);
            co_await inner->write(std::move(key), std::move(value));
        }(m_inner, delay, std::move(key), std::move(value));
    }
    QCoro::Task<> remove(QString key) override {
        return [](auto inner, auto delay, QString key) -> QCoro::Task<> {
            co_await QCoro::sleepFor(delay);
            co_await inner->remove(std::move(key));
        }(m_inner, delay, std::move(key));
    }

private:
    std::shared_ptr<platform::KeyValueStore> m_inner;
};

// Gives the test program's integrations a fresh settings store in a temporary folder as their store
// for the life of this object.
class TempStore {
public:
    TempStore() {
        auto store = std::make_unique<platform::SettingsStore>(m_dir.filePath("store.ini"));
        m_store = store.get();
        testing_support::integrations().store = std::move(store);
    }
    ~TempStore() { testing_support::integrations().store = nullptr; }
    platform::SettingsStore& store() { return *m_store; }
    // Puts a SlowStore in front of this one as the app's store and hands it back; the settings
    // store itself stays reachable through store().
    SlowStore& slowDown() {
        m_owned = std::make_shared<platform::SettingsStore>(m_dir.filePath("store.ini"));
        m_store = m_owned.get();
        auto slow = std::make_unique<SlowStore>(m_owned);
        SlowStore* raw = slow.get();
        testing_support::integrations().store = std::move(slow);
        return *raw;
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    platform::SettingsStore* m_store = nullptr;
    std::shared_ptr<platform::SettingsStore> m_owned; // behind a SlowStore
};
