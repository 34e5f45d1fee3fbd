// The node token and the session cookie never reach the log, the agent core's log lines, or any
// file outside the secret store, through sign-in, start, polling, a failing poll and sign-out.
#include "await.h"
#include "fixture_server.h"
#include "narvex_app.h"
#include "platform/integrations.h"
#include "platform/secret_store.h"
#include "platform/uuid.h"
#include "services/keys.h"
#include "test_integrations.h"

#include <QDirIterator>
#include <QLoggingCategory>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <dlfcn.h>

using testing_support::await;

namespace {
const QByteArray kToken = "TOKEN-SECRET-9f8e7d6c";
const QByteArray kCookie = "COOKIE-SECRET-1a2b3c4d";

QStringList g_log;
QMutex g_logMutex;
void collect(QtMsgType, const QMessageLogContext&, const QString& message) {
    QMutexLocker lock(&g_logMutex);
    g_log.append(message);
}

// The real core's GetLogs, or a broken answer while `g_breakLogs` is set.
bool g_breakLogs = false;
int g_brokenAnswers = 0;
using GetLogsFn = char* (*)(int32_t);
using FreeFn = void (*)(char*);
GetLogsFn g_realGetLogs = nullptr;
FreeFn g_realFree = nullptr;
char g_broken[] = "{\"logs\":[\"x\"],\"offset\":\"TOKEN-SECRET-9f8e7d6c\"}";
char* brokenGetLogs(int32_t offset) {
    if (!g_breakLogs)
        return g_realGetLogs(offset);
    ++g_brokenAnswers;
    return g_broken;
}
void guardedFree(char* text) {
    if (text != g_broken)
        g_realFree(text);
}

// An in-memory secret store for machines without one.
class MemorySecrets final : public platform::SecretBackend {
public:
    QCoro::Task<bool> probe() override { co_return true; }
    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (!m_values.contains(key))
            co_return std::nullopt;
        co_return m_values.value(key);
    }
    QCoro::Task<> write(QString key, QString value) override {
        m_values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        m_values.remove(key);
        co_return;
    }

private:
    QMap<QString, QString> m_values;
};
} // namespace

class TestSecrets : public QObject {
    Q_OBJECT
private slots:
    void secretsStayInTheSecretStore();
};

void TestSecrets::secretsStayInTheSecretStore() {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
    std::unique_ptr<platform::SecretBackend> secrets;
    if (qEnvironmentVariable("NARVEX_EXPECT_KEYCHAIN") == "1")
        secrets =
            std::make_unique<platform::KeychainBackend>("narvex-secrets-" + platform::newUuidV4());
    else
        secrets = std::make_unique<MemorySecrets>();
    testing_support::integrations().store = std::make_unique<platform::SecureKeyValueStore>(
        std::make_unique<platform::SettingsStore>(home.filePath("data/narvex/store.ini")),
        std::move(secrets),
        QSet<QString>{QLatin1String(stored::kToken), QLatin1String(stored::kAuthCookies)});

    FixtureServer console;
    testing_support::integrations().servers =
        platform::ServerUrls{console.baseUrl(), console.baseUrl() + "/update/"};
    console.on(
        "POST", "/api/auth/sign-in/email",
        FixtureServer::json(200, "{}", {"Set-Cookie: sid=" + kCookie + "; Path=/; HttpOnly"}));
    console.on("POST", "/api/node/group/local",
               FixtureServer::json(200, R"({"token":")" + kToken + "\"}"));
    console.on("POST", "/api/node/checkin", FixtureServer::json(200, R"({"ok":true})"));

    g_realGetLogs = reinterpret_cast<GetLogsFn>(dlsym(RTLD_DEFAULT, "GetLogs"));
    g_realFree = reinterpret_cast<FreeFn>(dlsym(RTLD_DEFAULT, "FreeCString"));
    QVERIFY(g_realGetLogs && g_realFree);
    testing_support::integrations().symbols = [](const char* name) -> void* {
        if (QByteArrayView(name) == "GetLogs")
            return reinterpret_cast<void*>(&brokenGetLogs);
        if (QByteArrayView(name) == "FreeCString")
            return reinterpret_cast<void*>(&guardedFree);
        return dlsym(RTLD_DEFAULT, name);
    };

    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    qInstallMessageHandler(collect);
    {
        NarvexAppState app(testing_support::integrations());
        app.start();
        QTRY_VERIFY(app.initialized());
        AgentService* agent = app.agentService();
        await(app.apiService()->loginAndConfigure("a@b.c", "pw"));
        app.completeSignIn();
        QTRY_COMPARE(agent->config().token, QString::fromLatin1(kToken));
        await(agent->start());
        QTRY_VERIFY_WITH_TIMEOUT(agent->isConnected(), 10000);
        QTRY_VERIFY(!agent->logs().empty());
        g_breakLogs = true;
        // At least one failing log poll, run to its end (the wait sees it between ticks).
        QTRY_VERIFY_WITH_TIMEOUT(g_brokenAnswers > 0, 5000);
        g_breakLogs = false;
        for (const QString& line : agent->logs()) {
            QVERIFY2(!line.contains(kToken) && !line.contains(kCookie), qPrintable(line));
        }
        app.signOut();
        QTRY_VERIFY(!app.isLoggedIn());
    }
    qInstallMessageHandler(nullptr);
    QLoggingCategory::setFilterRules(QString());
    testing_support::integrations().symbols = nullptr;

    QVERIFY2(g_log.join('\n').contains("Uncaught error"), "the failing poll was logged");
    for (const QString& message : g_log) {
        QVERIFY2(!message.contains(kToken) && !message.contains(kCookie), qPrintable(message));
    }
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QVERIFY2(!content.contains(kToken) && !content.contains(kCookie),
                 qPrintable(file.fileName()));
    }
    testing_support::integrations().store = nullptr;
}

QTEST_GUILESS_MAIN(TestSecrets)
#include "test_secrets.moc"
