#pragma once

#include "platform/key_value_store.h"

#include <QSet>
#include <QString>
#include <memory>

namespace platform {

// What a secret backend says about itself when asked.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;
    // False when the platform has no secret store at all (a headless machine); true when one
    // answered, even if it holds nothing.
    virtual QCoro::Task<bool> probe() = 0;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

// The platform's secret store through QtKeychain: Keychain on iOS and macOS, Secret Service on
// Linux desktops.
class KeychainBackend final : public SecretBackend {
public:
    explicit KeychainBackend(QString service);
    QCoro::Task<bool> probe() override;
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString _service;
};

// The app's key-value store: credentials go to the secret backend, everything else to the
// ordinary store. Where the platform has no secret store, credentials fall back to the ordinary
// store (an owner-only file). A secret store that exists but fails is an error, never "absent":
// a slow or locked keychain must not look like a sign-out.
class SecureKeyValueStore final : public KeyValueStore {
public:
    SecureKeyValueStore(std::unique_ptr<KeyValueStore> ordinary,
                        std::unique_ptr<SecretBackend> secrets, QSet<QString> secretKeys);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Known after the first credential access: whether credentials live in the secret store.
    std::optional<bool> usesSecretStore() const { return _secretsAvailable; }

private:
    QCoro::Task<bool> secretsAvailable();
    QCoro::Task<bool> isSecret(const QString& key);

    std::unique_ptr<KeyValueStore> _ordinary;
    std::unique_ptr<SecretBackend> _secrets;
    QSet<QString> _secretKeys;
    std::optional<bool> _secretsAvailable;
};

} // namespace platform
