#pragma once

#include "platform/failure.h"
#include "platform/key_value_store.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace platform {

// A secret store that exists and failed: never read as "nothing stored" or "no secret store". The
// text is the technical one, for the debug log; the user is told the secret store's failure text.
class SecretStoreError : public Failure {
public:
    explicit SecretStoreError(const std::string& detail)
        : Failure(FailureKind::SecretStore, detail) {}
};

// What a secret backend says about itself when asked.
class SecretBackend {
public:
    SecretBackend() = default;
    virtual ~SecretBackend() = default;
    Q_DISABLE_COPY_MOVE(SecretBackend)
    // False when the platform has no secret store at all (a headless machine); true when one
    // answered, even if it holds nothing. A store that exists but fails throws SecretStoreError.
    virtual QCoro::Task<bool> probe() = 0;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

// The platform's secret store through QtKeychain: Keychain on iOS and macOS, Secret Service on
// Linux desktops. The jobs run on a thread of their own, so that a secret store's round trips
// (on Linux each step waits for an event loop) go on while the interface thread is busy.
//
// Only two answers mean "no secret store": no session bus to reach one on (Linux), and
// QtKeychain's NoBackendAvailable. Any other error (access denied, a locked collection whose
// unlock was declined, a service that times out, iOS's errSecInteractionNotAllowed) is an
// error: the credentials then go nowhere rather than to a file in the clear.
class KeychainBackend final : public SecretBackend {
public:
    enum class Operation { Read, Write, Remove };
    struct Outcome {
        int error = 0; // QKeychain::Error
        QString errorString;
        QString text;
    };
    // What stands between the backend and the system, replaceable by tests that need the
    // keychain's errors: whether a session bus can be found, and one job's outcome.
    struct System {
        std::function<bool()> sessionBusMayExist;
        std::function<QCoro::Task<Outcome>(Operation, QString key, QString value)> runJob;
    };

    explicit KeychainBackend(QString service);
    KeychainBackend(QString service, System system);
    QCoro::Task<bool> probe() override;
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QCoro::Task<Outcome> runJob(Operation operation, QString key, QString value = {});

    QString m_service;
    System m_system;
};

// The app's key-value store: credentials go to the secret backend, everything else to the
// ordinary store. Where the platform has no secret store, credentials fall back to the ordinary
// store (an owner-only file). A secret store that exists but fails is an error, never "absent":
// a slow or locked keychain must not look like a sign-out, and its failure never sends a
// credential to the file. Once a secret store answers, a credential an earlier run left in the
// file moves into it (and leaves the file); a removal removes the key from both.
class SecureKeyValueStore final : public KeyValueStore {
public:
    SecureKeyValueStore(std::unique_ptr<KeyValueStore> ordinary,
                        std::unique_ptr<SecretBackend> secrets, QSet<QString> secretKeys);

    ~SecureKeyValueStore() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Starts reading `keys` now, without waiting: a secret store's round trips then run while
    // the app builds its first screen. While the secret store is still being asked whether it
    // exists, the credentials are asked for at the same time; their answers count only if it
    // does, as if asked after it. A read of a prefetched key takes the answer fetched here (or
    // its error) until the key is written or removed; a failed prefetch is asked again by the
    // next read.
    void prefetch(const QStringList& keys);

    // Known after the first credential access: whether credentials live in the secret store.
    std::optional<bool> usesSecretStore() const;

private:
    // The stores and what is known of them. A request in flight holds it, never the store: a
    // store replaced or gone while its secret store is still answering must not be touched when
    // the answer comes, and the request ends as it would have.
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace platform
