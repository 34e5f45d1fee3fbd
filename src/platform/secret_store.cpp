#include "platform/secret_store.h"

#include "platform/error_report.h"
#include "platform/failure.h"
#include "platform/settled.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QFileInfo>
#include <QPromise>
#include <QStandardPaths>
#include <QThread>
#include <QtGlobal>
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
#define NARVEX_SECRETS_ON_SESSION_BUS 1
#endif
#include <qt6keychain/keychain.h>

namespace platform {
namespace {

constexpr auto kProbeKey = "probe";

SecretStoreError keychainError(const char* what, const KeychainBackend::Outcome& outcome) {
    return SecretStoreError(std::string("secret store ") + what + " failed (" +
                            std::to_string(outcome.error) +
                            "): " + outcome.errorString.toStdString());
}

#ifdef NARVEX_SECRETS_ON_SESSION_BUS
// Where a session bus is found: its address in the environment, the per-user socket, or an X11
// display that can start one (D-Bus starts it with dbus-launch; without that program the attempt
// fails, and that failure means "no bus", not a secret store that refused). Whether a bus
// answers is for the secret store's own probe to say.
bool sessionBusMayExist() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    if (!qEnvironmentVariableIsEmpty("DISPLAY") &&
        !QStandardPaths::findExecutable(QStringLiteral("dbus-launch")).isEmpty())
        return true;
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QLatin1String("/bus"));
}
#endif

QThread* g_keychainThread = nullptr;

void stopKeychainThread() {
    g_keychainThread->quit();
    g_keychainThread->wait();
    delete g_keychainThread;
    g_keychainThread = nullptr;
}

// QtKeychain hands every job to one executor that belongs to the thread that first used it, so
// all backends share one thread, which stops with the application.
QObject* keychainWorker() {
    static QObject* worker = [] {
        g_keychainThread = new QThread;
        g_keychainThread->setObjectName(QStringLiteral("secret store"));
        auto* object = new QObject;
        object->moveToThread(g_keychainThread);
        QObject::connect(g_keychainThread, &QThread::finished, object, &QObject::deleteLater);
        g_keychainThread->start();
        qAddPostRoutine(stopKeychainThread);
        return object;
    }();
    return worker;
}

} // namespace

KeychainBackend::KeychainBackend(QString service) : m_service(std::move(service)) {
#ifdef NARVEX_SECRETS_ON_SESSION_BUS
    m_system.sessionBusMayExist = sessionBusMayExist;
#endif
}

KeychainBackend::KeychainBackend(QString service, System system)
    : m_service(std::move(service)), m_system(std::move(system)) {}

QCoro::Task<KeychainBackend::Outcome> KeychainBackend::runJob(Operation operation, QString key,
                                                              QString value) {
    if (m_system.runJob)
        co_return co_await m_system.runJob(operation, std::move(key), std::move(value));
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    QObject* worker = keychainWorker();
    QMetaObject::invokeMethod(
        worker,
        [worker, service = m_service, operation, key, value, promise] {
            QKeychain::Job* job = nullptr;
            switch (operation) {
            case Operation::Read:
                job = new QKeychain::ReadPasswordJob(service, worker);
                break;
            case Operation::Write: {
                auto* writing = new QKeychain::WritePasswordJob(service, worker);
                writing->setTextData(value);
                job = writing;
                break;
            }
            case Operation::Remove:
                job = new QKeychain::DeletePasswordJob(service, worker);
                break;
            }
            job->setAutoDelete(true);
            job->setKey(key);
            QObject::connect(
                job, &QKeychain::Job::finished, worker, [promise, operation](auto* done) {
                    Outcome outcome{done->error(), done->errorString(), {}};
                    if (operation == Operation::Read)
                        outcome.text = static_cast<QKeychain::ReadPasswordJob*>(done)->textData();
                    promise->addResult(std::move(outcome));
                    promise->finish();
                });
            job->start();
        },
        Qt::QueuedConnection);
    co_return co_await future;
}

QCoro::Task<bool> KeychainBackend::probe() {
    // Every secret store QtKeychain speaks to on Linux (Secret Service, KWallet) answers on the
    // session bus. Where no bus can be found nobody can answer, and asking would first load
    // libsecret and the GLib stack behind it for nothing.
    if (m_system.sessionBusMayExist && !m_system.sessionBusMayExist())
        co_return false;
    const Outcome outcome = co_await runJob(Operation::Read, QLatin1String(kProbeKey));
    if (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound)
        co_return true;
    if (outcome.error == QKeychain::NoBackendAvailable)
        co_return false;
    // Denied, locked, timed out or failed: a store is there and must not be passed over. The
    // question stays open, and the next credential access asks again.
    throw keychainError("probe", outcome);
}

QCoro::Task<std::optional<QString>> KeychainBackend::read(QString key) {
    const Outcome outcome = co_await runJob(Operation::Read, key);
    if (outcome.error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (outcome.error != QKeychain::NoError)
        throw keychainError("read", outcome);
    co_return outcome.text;
}

QCoro::Task<> KeychainBackend::write(QString key, QString value) {
    const Outcome outcome = co_await runJob(Operation::Write, key, value);
    if (outcome.error != QKeychain::NoError)
        throw keychainError("write", outcome);
}

QCoro::Task<> KeychainBackend::remove(QString key) {
    const Outcome outcome = co_await runJob(Operation::Remove, key);
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        throw keychainError("removal", outcome);
    // A locked keyring answers a removal "not found" (its items cannot be searched) or even
    // "done" while the item stays: only a read that finds nothing says it is gone. Without this
    // a sign-out would show the login screen and the next start, once the keyring is unlocked,
    // would open the account again.
    const Outcome check = co_await runJob(Operation::Read, key);
    if (check.error == QKeychain::NoError)
        throw SecretStoreError("removal: the entry is still there after its removal");
    if (check.error != QKeychain::EntryNotFound)
        throw keychainError("removal (its check)", check);
}

namespace {

template <typename T> struct SharedAnswer {
    Settled settled;
    T value{};
    std::exception_ptr error;

    static QCoro::Task<T> wait(std::shared_ptr<SharedAnswer> self) {
        if (!self->settled.isDone())
            co_await qCoro(&self->settled, &Settled::done);
        if (self->error)
            std::rethrow_exception(self->error);
        // A copy for each waiter: QCoro moves from what it is given to return.
        T value = self->value;
        co_return value;
    }
    void finish() { settled.finish(); }
};

} // namespace

struct SecureKeyValueStore::State {
    State(std::unique_ptr<KeyValueStore> ordinary, std::unique_ptr<SecretBackend> secrets,
          QSet<QString> secretKeys)
        : ordinary(std::move(ordinary)), secrets(std::move(secrets)),
          secretKeys(std::move(secretKeys)) {}

    std::unique_ptr<KeyValueStore> ordinary;
    std::unique_ptr<SecretBackend> secrets;
    const QSet<QString> secretKeys;
    std::optional<bool> available;
    // The one probe in flight; later askers wait for its answer instead of probing again.
    std::shared_ptr<SharedAnswer<bool>> probe;
    std::map<QString, std::shared_ptr<SharedAnswer<std::optional<QString>>>> prefetched;

    // Each request takes the state by value, so that it lives until the request ends.
    using Ref = std::shared_ptr<State>;
    static QCoro::Task<bool> secretsAvailable(Ref state);
    static QCoro::Task<bool> isSecret(Ref state, QString key);
    static QCoro::Task<std::optional<QString>> read(Ref state, QString key);
    static QCoro::Task<std::optional<QString>> readNow(Ref state, QString key);
    static QCoro::Task<std::optional<QString>> takeFromFile(Ref state, QString key,
                                                            std::optional<QString> value);
    static QCoro::Task<> dropFileCopy(Ref state, QString key);
    static QCoro::Task<> write(Ref state, QString key, QString value);
    static QCoro::Task<> remove(Ref state, QString key);
    static QCoro::Task<> prefetchOne(Ref state, QString key);
};

SecureKeyValueStore::SecureKeyValueStore(std::unique_ptr<KeyValueStore> ordinary,
                                         std::unique_ptr<SecretBackend> secrets,
                                         QSet<QString> secretKeys)
    : m_state(std::make_shared<State>(std::move(ordinary), std::move(secrets),
                                      std::move(secretKeys))) {}

SecureKeyValueStore::~SecureKeyValueStore() = default;

std::optional<bool> SecureKeyValueStore::usesSecretStore() const {
    return m_state->available;
}

QCoro::Task<bool> SecureKeyValueStore::State::secretsAvailable(Ref state) {
    if (state->available)
        co_return *state->available;
    // Held here: a backend that answers at once (or fails at once) settles the probe, and clears
    // a failed one from the state, before the wait below begins.
    std::shared_ptr<SharedAnswer<bool>> probe = state->probe;
    if (!probe) {
        probe = std::make_shared<SharedAnswer<bool>>();
        state->probe = probe;
        const auto settle = [](Ref state, std::shared_ptr<SharedAnswer<bool>> probe,
                               QCoro::Task<bool> asking) -> QCoro::Task<> {
            try {
                probe->value = co_await std::move(asking);
                state->available = probe->value;
                if (!probe->value)
                    qCInfo(lcNarvex) << "No secret store on this system; credentials are kept in "
                                        "the owner-only settings file instead";
            } catch (...) {
                // Nothing is decided: the next access asks again.
                probe->error = std::current_exception();
                state->probe.reset();
            }
            probe->finish();
        };
        fireAndForget(settle(state, probe, state->secrets->probe()));
    }
    const bool available = co_await SharedAnswer<bool>::wait(probe);
    co_return available;
}

// g++ 12 miscompiles co_await inside && and ?:, so the route is decided in plain statements.
QCoro::Task<bool> SecureKeyValueStore::State::isSecret(Ref state, QString key) {
    if (!state->secretKeys.contains(key))
        co_return false;
    const bool available = co_await secretsAvailable(state);
    co_return available;
}

QCoro::Task<std::optional<QString>> SecureKeyValueStore::State::readNow(Ref state, QString key) {
    const bool secret = co_await isSecret(state, key);
    if (!secret)
        co_return co_await state->ordinary->read(key);
    std::optional<QString> value = co_await state->secrets->read(key);
    co_return co_await takeFromFile(state, key, std::move(value));
}

// A run without a secret store (or a build that had no rule against a failing one) may have left
// a credential in the file. Once the secret store answers, it holds the credential and the file
// no longer does; the secret store's own value wins over an older copy in the file.
QCoro::Task<std::optional<QString>>
SecureKeyValueStore::State::takeFromFile(Ref state, QString key, std::optional<QString> value) {
    const std::optional<QString> inFile = co_await state->ordinary->read(key);
    if (!inFile)
        co_return value;
    if (!value) {
        co_await state->secrets->write(key, *inFile);
        value = inFile;
    }
    co_await state->ordinary->remove(key);
    qCInfo(lcNarvex) << "Moved" << key << "from the settings file into the secret store";
    co_return value;
}

// Only a copy that is there is removed: each removal rewrites the settings file.
QCoro::Task<> SecureKeyValueStore::State::dropFileCopy(Ref state, QString key) {
    const std::optional<QString> inFile = co_await state->ordinary->read(key);
    if (inFile)
        co_await state->ordinary->remove(key);
}

QCoro::Task<std::optional<QString>> SecureKeyValueStore::State::read(Ref state, QString key) {
    const auto found = state->prefetched.find(key);
    if (found == state->prefetched.end())
        co_return co_await readNow(state, std::move(key));
    const auto answer = found->second;
    co_return co_await SharedAnswer<std::optional<QString>>::wait(answer);
}

QCoro::Task<> SecureKeyValueStore::State::write(Ref state, QString key, QString value) {
    state->prefetched.erase(key);
    const bool secret = co_await isSecret(state, key);
    if (!secret) {
        co_await state->ordinary->write(key, value);
        co_return;
    }
    co_await state->secrets->write(key, value);
    // An older copy in the file is stale now and must not outlive it.
    co_await dropFileCopy(state, key);
}

QCoro::Task<> SecureKeyValueStore::State::remove(Ref state, QString key) {
    state->prefetched.erase(key);
    // A credential's copy in the file goes first, whatever the secret store answers: a sign-out
    // that then fails in the secret store leaves nothing in the clear.
    if (state->secretKeys.contains(key))
        co_await dropFileCopy(state, key);
    const bool secret = co_await isSecret(state, key);
    if (secret)
        co_await state->secrets->remove(key);
    else if (!state->secretKeys.contains(key)) // a credential's file copy went above
        co_await state->ordinary->remove(key);
}

QCoro::Task<std::optional<QString>> SecureKeyValueStore::read(QString key) {
    return State::read(m_state, std::move(key));
}

QCoro::Task<> SecureKeyValueStore::write(QString key, QString value) {
    return State::write(m_state, std::move(key), std::move(value));
}

QCoro::Task<> SecureKeyValueStore::remove(QString key) {
    return State::remove(m_state, std::move(key));
}

void SecureKeyValueStore::prefetch(const QStringList& keys) {
    for (const QString& key : keys) {
        if (!m_state->prefetched.contains(key))
            fireAndForget(State::prefetchOne(m_state, key));
    }
}

QCoro::Task<> SecureKeyValueStore::State::prefetchOne(Ref state, QString key) {
    auto answer = std::make_shared<SharedAnswer<std::optional<QString>>>();
    state->prefetched[key] = answer;
    try {
        // Asking starts the probe, which settles at once where no secret store can exist.
        QCoro::Task<bool> asking = isSecret(state, key);
        // While nobody knows yet whether a secret store exists, ask it for the key at the same
        // time; its answer is used only if it does.
        std::optional<QCoro::Task<std::optional<QString>>> early;
        if (state->secretKeys.contains(key) && !state->available)
            early.emplace(state->secrets->read(key));
        const bool secret = co_await std::move(asking);
        if (early && secret) {
            std::optional<QString> value = co_await std::move(*early);
            answer->value = co_await takeFromFile(state, key, std::move(value));
        } else {
            if (early) {
                // A store that does not exist has nothing to say; wait it out all the same.
                try {
                    co_await std::move(*early);
                } catch (const std::exception& e) {
                    logFailure("Early secret store read", e);
                }
            }
            answer->value = co_await readNow(state, key);
        }
    } catch (...) {
        answer->error = std::current_exception();
        // Readers waiting now get the error; the next read asks the store again.
        const auto found = state->prefetched.find(key);
        if (found != state->prefetched.end() && found->second == answer)
            state->prefetched.erase(found);
    }
    answer->finish();
}

} // namespace platform

#include "moc_settled.cpp"
