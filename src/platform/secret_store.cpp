#include "platform/secret_store.h"

#include "platform/error_report.h"

#include <QCoro/QCoroSignal>
#include <QFileInfo>
#include <QtGlobal>
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
#define NARVEX_SECRETS_ON_SESSION_BUS 1
#endif
#include <qt6keychain/keychain.h>
#include <stdexcept>

namespace platform {
namespace {

constexpr auto kProbeKey = "probe";

struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};
template <typename JobT> using JobPtr = std::unique_ptr<JobT, LaterDeleter>;

template <typename JobT> JobPtr<JobT> makeJob(const QString& service, const QString& key) {
    JobPtr<JobT> job(new JobT(service));
    job->setAutoDelete(false);
    job->setKey(key);
    return job;
}

// A job may finish inside start() on some backends: listen before starting it.
QCoro::Task<> run(QKeychain::Job* job) {
    bool done = false;
    const auto connection =
        QObject::connect(job, &QKeychain::Job::finished, job, [&done] { done = true; });
    job->start();
    if (!done)
        co_await qCoro(job, &QKeychain::Job::finished);
    QObject::disconnect(connection);
}

std::runtime_error keychainError(const char* what, const QKeychain::Job& job) {
    return std::runtime_error(std::string("secret store ") + what +
                              " failed: " + job.errorString().toStdString());
}

#ifdef NARVEX_SECRETS_ON_SESSION_BUS
// Where a session bus is found: its address in the environment, the per-user socket, or an X11
// display that can start one. Whether it answers is for the secret store's own probe to say.
bool sessionBusMayExist() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
        !qEnvironmentVariableIsEmpty("DISPLAY"))
        return true;
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QLatin1String("/bus"));
}
#endif

} // namespace

KeychainBackend::KeychainBackend(QString service) : _service(std::move(service)) {}

QCoro::Task<bool> KeychainBackend::probe() {
#ifdef NARVEX_SECRETS_ON_SESSION_BUS
    // Every secret store QtKeychain speaks to here (Secret Service, KWallet) answers on the
    // session bus. Where no bus can be found nobody can answer, and asking would first load
    // libsecret and the GLib stack behind it for nothing.
    if (!sessionBusMayExist())
        co_return false;
#endif
    auto job = makeJob<QKeychain::ReadPasswordJob>(_service, QLatin1String(kProbeKey));
    co_await run(job.get());
    co_return job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
}

QCoro::Task<std::optional<QString>> KeychainBackend::read(QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(_service, key);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw keychainError("read", *job);
    co_return job->textData();
}

QCoro::Task<> KeychainBackend::write(QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(_service, key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        throw keychainError("write", *job);
}

QCoro::Task<> KeychainBackend::remove(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(_service, key);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw keychainError("removal", *job);
}

SecureKeyValueStore::SecureKeyValueStore(std::unique_ptr<KeyValueStore> ordinary,
                                         std::unique_ptr<SecretBackend> secrets,
                                         QSet<QString> secretKeys)
    : _ordinary(std::move(ordinary)), _secrets(std::move(secrets)),
      _secretKeys(std::move(secretKeys)) {}

QCoro::Task<bool> SecureKeyValueStore::secretsAvailable() {
    if (!_secretsAvailable) {
        const bool available = co_await _secrets->probe();
        // Two accesses may probe at once; the first answer stands.
        if (!_secretsAvailable) {
            _secretsAvailable = available;
            if (!available)
                qCInfo(lcNarvex) << "No secret store on this system; credentials are kept in the "
                                    "owner-only settings file instead";
        }
    }
    co_return *_secretsAvailable;
}

// g++ 12 miscompiles co_await inside && and ?:, so the route is decided in plain statements.
QCoro::Task<bool> SecureKeyValueStore::isSecret(const QString& key) {
    if (!_secretKeys.contains(key))
        co_return false;
    const bool available = co_await secretsAvailable();
    co_return available;
}

QCoro::Task<std::optional<QString>> SecureKeyValueStore::read(QString key) {
    const bool secret = co_await isSecret(key);
    if (secret)
        co_return co_await _secrets->read(key);
    co_return co_await _ordinary->read(key);
}

QCoro::Task<> SecureKeyValueStore::write(QString key, QString value) {
    const bool secret = co_await isSecret(key);
    if (secret)
        co_await _secrets->write(key, value);
    else
        co_await _ordinary->write(key, value);
}

QCoro::Task<> SecureKeyValueStore::remove(QString key) {
    const bool secret = co_await isSecret(key);
    if (secret)
        co_await _secrets->remove(key);
    else
        co_await _ordinary->remove(key);
}

} // namespace platform
