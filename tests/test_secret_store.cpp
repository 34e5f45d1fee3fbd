#include "await.h"
#include "in_child.h"
#include "platform/secret_store.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

using namespace platform;
using testing_support::await;

namespace {
// A secret backend that holds its values in memory and can be absent or failing.
class FakeSecrets final : public SecretBackend {
public:
    enum class Mode { Available, Absent, Failing };
    explicit FakeSecrets(Mode mode, QMap<QString, QString>* values)
        : m_mode(mode), m_values(values) {}
    QCoro::Task<bool> probe() override {
        ++probes;
        // Answer later, as a real secret service does, so that callers overlap.
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        co_return m_mode != Mode::Absent;
    }
    int probes = 0;
    int reads = 0;
    // How long each read, write and removal takes to answer.
    std::chrono::milliseconds latency{0};
    QCoro::Task<std::optional<QString>> read(QString key) override {
        ++reads;
        co_await answerLater();
        fail();
        if (!m_values->contains(key))
            co_return std::nullopt;
        co_return m_values->value(key);
    }
    QCoro::Task<> write(QString key, QString value) override {
        co_await answerLater();
        fail();
        m_values->insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        co_await answerLater();
        fail();
        m_values->remove(key);
        co_return;
    }

private:
    QCoro::Task<> answerLater() const {
        if (latency.count() > 0)
            co_await QCoro::sleepFor(latency);
    }
    void fail() const {
        if (m_mode == Mode::Failing)
            throw SecretStoreError("secret store read failed: locked");
    }
    Mode m_mode;
    QMap<QString, QString>* m_values;
};

QCoro::Task<> withoutItsValue(QCoro::Task<std::optional<QString>> read) {
    co_await std::move(read);
}

// What an earlier run left in the settings file.
void leaveInTheFile(const QString& path, const QMap<QString, QString>& values) {
    SettingsStore file(path);
    for (auto it = values.begin(); it != values.end(); ++it)
        await(file.write(it.key(), it.value()));
}

QByteArray fileText(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}
} // namespace

class TestSecretStore : public QObject {
    Q_OBJECT
private slots:
    void credentialsGoWhereTheyBelong_data();
    void credentialsGoWhereTheyBelong();
    void aFailingSecretStoreIsAnErrorNotAbsence();
    void overlappingFirstAccessesAgree();
    void prefetchedCredentials_data();
    void prefetchedCredentials();
    void aWriteReplacesAPrefetchedAnswer();
    void credentialsLeftInTheFile_data();
    void credentialsLeftInTheFile();
    void aRequestOutlivesItsStore_data();
    void aRequestOutlivesItsStore();
    void realKeychainRoundTrip();
    void noSessionBusMeansNoSecretStore();
};

void TestSecretStore::credentialsGoWhereTheyBelong_data() {
    QTest::addColumn<bool>("secretsAvailable");
    QTest::newRow("secret store present") << true;
    QTest::newRow("no secret store: owner-only file") << false;
}

void TestSecretStore::credentialsGoWhereTheyBelong() {
    QFETCH(bool, secretsAvailable);
    QTemporaryDir dir;
    const QString path = dir.filePath("store.ini");
    QMap<QString, QString> secrets;
    SecureKeyValueStore store(
        std::make_unique<SettingsStore>(path),
        std::make_unique<FakeSecrets>(
            secretsAvailable ? FakeSecrets::Mode::Available : FakeSecrets::Mode::Absent, &secrets),
        {"token", "auth_cookies"});
    if (!secretsAvailable)
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("No secret store on this system.*"));

    await(store.write("token", "tok-secret-1"));
    await(store.write("auth_cookies", "sid=cookie-secret-2"));
    await(store.write("node_id", "node-1"));
    QCOMPARE(await(store.read("token")), std::optional<QString>("tok-secret-1"));
    QCOMPARE(await(store.read("auth_cookies")), std::optional<QString>("sid=cookie-secret-2"));
    QCOMPARE(await(store.read("node_id")), std::optional<QString>("node-1"));
    QCOMPARE(store.usesSecretStore(), std::optional<bool>(secretsAvailable));

    const QByteArray file = fileText(path);
    QVERIFY(file.contains("node-1"));
    QCOMPARE(file.contains("tok-secret-1"), !secretsAvailable);
    QCOMPARE(file.contains("cookie-secret-2"), !secretsAvailable);
    QCOMPARE(secrets.contains("token"), secretsAvailable);
    QVERIFY(!secrets.contains("node_id"));

    await(store.remove("token"));
    QCOMPARE(await(store.read("token")), std::nullopt);
}

void TestSecretStore::aFailingSecretStoreIsAnErrorNotAbsence() {
    QTemporaryDir dir;
    QMap<QString, QString> secrets;
    SecureKeyValueStore store(std::make_unique<SettingsStore>(dir.filePath("store.ini")),
                              std::make_unique<FakeSecrets>(FakeSecrets::Mode::Failing, &secrets),
                              {"token"});
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(store.read("token")));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(store.write("token", "t")));
    QCOMPARE(await(store.read("node_id")), std::nullopt);
}

void TestSecretStore::overlappingFirstAccessesAgree() {
    // The app's first two reads (the token and the cookie jar) start together.
    QTemporaryDir dir;
    QMap<QString, QString> secrets{{"token", "t"}, {"auth_cookies", "a=1"}};
    auto backend = std::make_unique<FakeSecrets>(FakeSecrets::Mode::Available, &secrets);
    SecureKeyValueStore store(std::make_unique<SettingsStore>(dir.filePath("store.ini")),
                              std::move(backend), {"token", "auth_cookies"});
    auto first = store.read("token");
    auto second = store.read("auth_cookies");
    QCOMPARE(await(std::move(first)), std::optional<QString>("t"));
    QCOMPARE(await(std::move(second)), std::optional<QString>("a=1"));
}

void TestSecretStore::prefetchedCredentials_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("answer"); // "error" when the reads must fail
    QTest::addColumn<int>("backendReads");
    QTest::newRow("secret store present: one read serves both readers")
        << int(FakeSecrets::Mode::Available) << "from-secrets" << 1;
    QTest::newRow("no secret store: its early answer is dropped, the file answers")
        << int(FakeSecrets::Mode::Absent) << "from-file" << 1;
    QTest::newRow("a failing secret store: an error for both, never absence")
        << int(FakeSecrets::Mode::Failing) << "error" << 1;
}

// The start-up reads the credentials ahead, while the probe is still out; the readers must get
// what they would have got by asking in order, probe first.
void TestSecretStore::prefetchedCredentials() {
    QFETCH(int, mode);
    QFETCH(QString, answer);
    QFETCH(int, backendReads);
    QTemporaryDir dir;
    leaveInTheFile(dir.filePath("store.ini"), {{"token", "from-file"}});
    QMap<QString, QString> secrets{{"token", "from-secrets"}};
    auto backend = std::make_unique<FakeSecrets>(FakeSecrets::Mode(mode), &secrets);
    FakeSecrets* fake = backend.get();
    SecureKeyValueStore store(std::make_unique<SettingsStore>(dir.filePath("store.ini")),
                              std::move(backend), {"token"});
    if (FakeSecrets::Mode(mode) == FakeSecrets::Mode::Absent)
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("No secret store on this system.*"));

    store.prefetch({"token"});
    auto first = store.read("token");
    auto second = store.read("token");
    if (answer == "error") {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(std::move(first)));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(std::move(second)));
        // A failed answer is not kept: the next read asks the secret store again.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(store.read("token")));
        QCOMPARE(fake->reads, backendReads + 1);
    } else {
        QCOMPARE(await(std::move(first)), std::optional<QString>(answer));
        QCOMPARE(await(std::move(second)), std::optional<QString>(answer));
        QCOMPARE(fake->reads, backendReads);
    }
    QCOMPARE(fake->probes, 1);
}

void TestSecretStore::aWriteReplacesAPrefetchedAnswer() {
    QTemporaryDir dir;
    QMap<QString, QString> secrets{{"token", "old"}};
    SecureKeyValueStore store(std::make_unique<SettingsStore>(dir.filePath("store.ini")),
                              std::make_unique<FakeSecrets>(FakeSecrets::Mode::Available, &secrets),
                              {"token"});
    store.prefetch({"token"});
    QCOMPARE(await(store.read("token")), std::optional<QString>("old"));
    await(store.write("token", "new"));
    QCOMPARE(await(store.read("token")), std::optional<QString>("new"));
    await(store.remove("token"));
    QCOMPARE(await(store.read("token")), std::nullopt);
}

void TestSecretStore::credentialsLeftInTheFile_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("operation");   // "read", "prefetch", "write" or "remove"
    QTest::addColumn<QString>("secretAfter"); // the secret store's token after, "" for none
    QTest::addColumn<bool>("fileKeepsIt");
    QTest::addColumn<bool>("throws");
    const int available = int(FakeSecrets::Mode::Available);
    const int failing = int(FakeSecrets::Mode::Failing);
    QTest::newRow("read: moved into the secret store, gone from the file")
        << available << "read"
        << "from-file" << false << false;
    QTest::newRow("prefetched at start-up: moved the same way") << available << "prefetch"
                                                                << "from-file" << false << false;
    QTest::newRow("a new sign-in: the secret store takes it, the stale copy goes")
        << available << "write"
        << "new" << false << false;
    QTest::newRow("sign-out: gone from both") << available << "remove"
                                              << "" << false << false;
    QTest::newRow("a failing secret store, read: an error, the copy stays for a later run")
        << failing << "read"
        << "" << true << true;
    QTest::newRow("a failing secret store, sign-out: an error, and still nothing in the clear")
        << failing << "remove"
        << "" << false << true;
}

// An earlier run (without a secret store, or one that counted a keychain error as none) left the
// token in the settings file: once a secret store answers it moves there, and nothing leaves a
// copy in the clear behind.
void TestSecretStore::credentialsLeftInTheFile() {
    QFETCH(int, mode);
    QFETCH(QString, operation);
    QFETCH(QString, secretAfter);
    QFETCH(bool, fileKeepsIt);
    QFETCH(bool, throws);
    QTemporaryDir dir;
    const QString path = dir.filePath("store.ini");
    leaveInTheFile(path, {{"token", "from-file"}, {"node_id", "node-1"}});
    QMap<QString, QString> secrets;
    SecureKeyValueStore store(std::make_unique<SettingsStore>(path),
                              std::make_unique<FakeSecrets>(FakeSecrets::Mode(mode), &secrets),
                              {"token", "auth_cookies"});
    const auto run = [&]() -> std::optional<QString> {
        if (operation == "prefetch")
            store.prefetch({"token"});
        if (operation == "read" || operation == "prefetch")
            return await(store.read("token"));
        if (operation == "write")
            await(store.write("token", "new"));
        else
            await(store.remove("token"));
        return std::nullopt;
    };
    if (throws) {
        QVERIFY_THROWS_EXCEPTION(SecretStoreError, run());
    } else {
        const std::optional<QString> read = run();
        if (operation == "read" || operation == "prefetch")
            QCOMPARE(read, std::optional<QString>("from-file"));
    }
    QCOMPARE(secrets.value("token"), secretAfter);
    const QByteArray file = fileText(path);
    QCOMPARE(file.contains("from-file"), fileKeepsIt);
    QVERIFY(file.contains("node-1"));
    if (!throws && operation != "remove") {
        // Later runs read it from the secret store alone.
        QCOMPARE(await(store.read("token")), std::optional<QString>(secretAfter));
    }
}

void TestSecretStore::aRequestOutlivesItsStore_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("secretAfter"); // the secret store's token after, "" for none
    QTest::newRow("a read that moves the file's copy") << "read"
                                                       << "from-file";
    QTest::newRow("a prefetch at start-up") << "prefetch"
                                            << "from-file";
    QTest::newRow("a sign-in's write, then the stale copy dropped") << "write"
                                                                    << "new";
    QTest::newRow("a sign-out's removal") << "remove"
                                          << "";
}

// A store that goes while its secret store is still answering (the app closing, or another store
// put in its place) lets each request end as it would have, touching nothing of the store.
void TestSecretStore::aRequestOutlivesItsStore() {
    QFETCH(QString, operation);
    QFETCH(QString, secretAfter);
    QTemporaryDir dir;
    const QString path = dir.filePath("store.ini");
    leaveInTheFile(path, {{"token", "from-file"}});
    QMap<QString, QString> secrets;
    if (operation == "remove")
        secrets.insert("token", "old");
    auto backend = std::make_unique<FakeSecrets>(FakeSecrets::Mode::Available, &secrets);
    backend->latency = std::chrono::milliseconds(20);
    auto store = std::make_unique<SecureKeyValueStore>(std::make_unique<SettingsStore>(path),
                                                       std::move(backend), QSet<QString>{"token"});
    if (operation == "prefetch")
        store->prefetch({"token"});
    QCoro::Task<> request = operation == "write"    ? store->write("token", "new")
                            : operation == "remove" ? store->remove("token")
                                                    : withoutItsValue(store->read("token"));
    store.reset();
    await(std::move(request));
    QCOMPARE(secrets.value("token"), secretAfter);
    QVERIFY(!fileText(path).contains("from-file"));
}

void TestSecretStore::realKeychainRoundTrip() {
    if (qEnvironmentVariable("NARVEX_EXPECT_KEYCHAIN") != "1")
        QSKIP("no session secret service in this environment (scripts/test provides one)");
    KeychainBackend keychain(QStringLiteral("narvex-test"));
    QVERIFY(await(keychain.probe()));
    await(keychain.write("auth_cookies", ""));
    QCOMPARE(await(keychain.read("auth_cookies")), std::optional<QString>(""));
    await(keychain.write("token", "令牌 token"));
    QCOMPARE(await(keychain.read("token")), std::optional<QString>("令牌 token"));
    await(keychain.remove("token"));
    await(keychain.remove("token"));
    QCOMPARE(await(keychain.read("token")), std::nullopt);
}

void TestSecretStore::noSessionBusMeansNoSecretStore() {
#ifndef Q_OS_LINUX
    QSKIP("the session bus road is the Linux one");
#else
    // A process reads its bus address once, so the road without a bus is taken in a child.
    if (testing_support::inChild()) {
        KeychainBackend keychain(QStringLiteral("narvex-test"));
        QVERIFY(!await(keychain.probe()));
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QVERIFY2(!maps.readAll().contains("libsecret"), "the secret store library was loaded");
        return;
    }
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.remove("DISPLAY");                     // no starting a bus through X11 either
    env.insert("XDG_RUNTIME_DIR", dir.path()); // and no per-user bus socket
    QByteArray output;
    QVERIFY2(testing_support::passesInChild("noSessionBusMeansNoSecretStore", env, &output),
             output.constData());
#endif
}

QTEST_GUILESS_MAIN(TestSecretStore)
#include "test_secret_store.moc"
