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
    std::optional<bool> available;
    // The one probe in flight; later askers wait for its answer instead of probing again.
    std::shared_ptr<SharedAnswer<bool>> probe;
    std::map<QString, std::shared_ptr<SharedAnswer<std::optional<QString>>>> prefetched;
};

SecureKeyValueStore::SecureKeyValueStore(std::unique_ptr<KeyValueStore> ordinary,
                                         std::unique_ptr<SecretBackend> secrets,
                                         QSet<QString> secretKeys)
    : m_ordinary(std::move(ordinary)), m_secrets(std::move(secrets)),
      m_secretKeys(std::move(secretKeys)), m_state(std::make_shared<State>()) {}

SecureKeyValueStore::~SecureKeyValueStore() = default;

std::optional<bool> SecureKeyValueStore::usesSecretStore() const {
    return m_state->available;
}

QCoro::Task<bool> SecureKeyValueStore::secretsAvailable() {
    const std::shared_ptr<State> state = m_state;
    if (state->available)
        co_return *state->available;
    // Held here: a backend that answers at once (or fails at once) settles the probe, and clears
    // a failed one from the state, before the wait below begins.
    std::shared_ptr<SharedAnswer<bool>> probe = state->probe;
    if (!probe) {
        probe = std::make_shared<SharedAnswer<bool>>();
        state->probe = probe;
        const auto settle = [](std::shared_ptr<State> state,
                               std::shared_ptr<SharedAnswer<bool>> probe,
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
        fireAndForget(settle(state, probe, m_secrets->probe()));
    }
    const bool available = co_await SharedAnswer<bool>::wait(probe);
    co_return available;
}

// g++ 12 miscompiles co_await inside && and ?:, so the route is decided in plain statements.
QCoro::Task<bool> SecureKeyValueStore::isSecret(const QString& key) {
    if (!m_secretKeys.contains(key))
        co_return false;
    const bool available = co_await secretsAvailable();
    co_return available;
}

QCoro::Task<std::optional<QString>> SecureKeyValueStore::readNow(QString key) {
    const bool secret = co_await isSecret(key);
    if (!secret)
        co_return co_await m_ordinary->read(key);
    std::optional<QString> value = co_await m_secrets->read(key);
    co_return co_await takeFromFile(key, std::move(value));
}

// A run without a secret store (or a build that had no rule against a failing one) may have left
// a credential in the file. Once the secret store answers, it holds the credential and the file
// no longer does; the secret store's own value wins over an older copy in the file.
QCoro::Task<std::optional<QString>>
SecureKeyValueStore::takeFromFile(QString key, std::optional<QString> value) {
    const std::optional<QString> inFile = co_await m_ordinary->read(key);
    if (!inFile)
        co_return value;
    if (!value) {
        co_await m_secrets->write(key, *inFile);
        value = inFile;
    }
    co_await m_ordinary->remove(key);
    qCInfo(lcNarvex) << "Moved" << key << "from the settings file into the secret store";
    co_return value;
}

// Only a copy that is there is removed: each removal rewrites the settings file.
QCoro::Task<> SecureKeyValueStore::dropFileCopy(QString key) {
    const std::optional<QString> inFile = co_await m_ordinary->read(key);
    if (inFile)
        co_await m_ordinary->remove(key);
}

QCoro::Task<std::optional<QString>> SecureKeyValueStore::read(QString key) {
    const auto found = m_state->prefetched.find(key);
    if (found == m_state->prefetched.end())
        co_return co_await readNow(std::move(key));
    const auto answer = found->second;
    co_return co_await SharedAnswer<std::optional<QString>>::wait(answer);
}

QCoro::Task<> SecureKeyValueStore::write(QString key, QString value) {
    m_state->prefetched.erase(key);
    const bool secret = co_await isSecret(key);
    if (!secret) {
        co_await m_ordinary->write(key, value);
        co_return;
    }
    co_await m_secrets->write(key, value);
    // An older copy in the file is stale now and must not outlive it.
    co_await dropFileCopy(key);
}

QCoro::Task<> SecureKeyValueStore::remove(QString key) {
    m_state->prefetched.erase(key);
    // A credential's copy in the file goes first, whatever the secret store answers: a sign-out
    // that then fails in the secret store leaves nothing in the clear.
    if (m_secretKeys.contains(key))
        co_await dropFileCopy(key);
    const bool secret = co_await isSecret(key);
    if (secret)
        co_await m_secrets->remove(key);
    else
        co_await m_ordinary->remove(key);
}

void SecureKeyValueStore::prefetch(const QStringList& keys) {
    for (const QString& key : keys) {
        if (!m_state->prefetched.contains(key))
            fireAndForget(prefetchOne(key));
    }
}

QCoro::Task<> SecureKeyValueStore::prefetchOne(QString key) {
    const std::shared_ptr<State> state = m_state;
    auto answer = std::make_shared<SharedAnswer<std::optional<QString>>>();
    state->prefetched[key] = answer;
    try {
        // Asking starts the probe, which settles at once where no secret store can exist.
        QCoro::Task<bool> asking = isSecret(key);
        // While nobody knows yet whether a secret store exists, ask it for the key at the same
        // time; its answer is used only if it does.
        std::optional<QCoro::Task<std::optional<QString>>> early;
        if (m_secretKeys.contains(key) && !state->available)
            early.emplace(m_secrets->read(key));
        const bool secret = co_await std::move(asking);
        if (early && secret) {
            std::optional<QString> value = co_await std::move(*early);
            answer->value = co_await takeFromFile(key, std::move(value));
        } else {
            if (early) {
                // A store that does not exist has nothing to say; wait it out all the same.
                try {
                    co_await std::move(*early);
                } catch (...) {
                }
            }
            answer->value = co_await readNow(key);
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
