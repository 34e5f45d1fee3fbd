// The real console client against the real dev console in its own process.
#include "await.h"
#include "dev_console_process.h"
#include "platform/http.h"
#include "platform/integrations.h"
#include "platform/json.h"
#include "services/api_service.h"
#include "temp_store.h"
#include "test_integrations.h"

#include <QTest>

using platform::Json;
using testing_support::await;

class TestConsoleJourney : public QObject {
    Q_OBJECT
private slots:
    void registerSignOutSignInAndCodeSignIn();
    void refusalsCarryTheConsoleMessage();
};

void TestConsoleJourney::registerSignOutSignInAndCodeSignIn() {
    DevConsoleProcess console;
    QVERIFY2(console.start(), qPrintable(console.error()));
    TempStore store;
    testing_support::integrations().servers =
        platform::ServerUrls{console.baseUrl(), console.baseUrl() + "/update/"};
    ApiService api(testing_support::integrations());
    await(api.init());

    const QString token =
        await(api.registerAndConfigure("ada@example.com", "correct horse", "Ada"));
    QVERIFY(await(api.hasAuth()));
    QVERIFY(api.cookies().header().contains("narvex.session_token="));
    const QByteArray jar = api.cookies().header().toLatin1();
    const auto groupStatus = [&] {
        return await(platform::httpPost(QUrl(console.baseUrl() + "/api/node/group/local"),
                                        {{"Cookie", jar}}))
            .status;
    };
    QCOMPARE(groupStatus(), 200);

    api.endConsoleSession();
    await(api.clearAuth());
    QVERIFY(!await(api.hasAuth()));
    // The console has ended the session: a copy of its cookie signs nobody in.
    QTRY_COMPARE(groupStatus(), 401);

    QCOMPARE(await(api.loginAndConfigure("ada@example.com", "correct horse")), token);
    QVERIFY(await(api.hasAuth()));

    await(api.clearAuth());
    await(api.sendEmailOtp("ada@example.com"));
    const auto outbox = await(platform::httpGet(QUrl(console.baseUrl() + "/api/dev/outbox")));
    const Json codes = platform::parseJson(outbox.text());
    QVERIFY(codes.is_array() && !codes.empty());
    const QString code = QString::fromStdString(codes.back()["code"].get<std::string>());
    QCOMPARE(await(api.otpLoginAndConfigure("ada@example.com", code)), token);
    QVERIFY(await(api.hasAuth()));
}

void TestConsoleJourney::refusalsCarryTheConsoleMessage() {
    DevConsoleProcess console;
    QVERIFY2(console.start(), qPrintable(console.error()));
    TempStore store;
    testing_support::integrations().servers =
        platform::ServerUrls{console.baseUrl(), console.baseUrl() + "/update/"};
    ApiService api(testing_support::integrations());
    await(api.signUp("bob@example.com", "long enough", "Bob"));
    try {
        await(api.loginAndConfigure("bob@example.com", "wrong password"));
        QFAIL("a wrong password must be refused");
    } catch (const platform::Failure& e) {
        QCOMPARE(e.kind(), platform::FailureKind::ConsoleRefused);
        QCOMPARE(e.userText(), QStringLiteral("邮箱或密码错误"));
    }
    await(api.clearAuth());
    try {
        await(api.getOrCreateLocalNodeGroup());
        QFAIL("the node group needs a session");
    } catch (const platform::Failure& e) {
        QCOMPARE(e.kind(), platform::FailureKind::ConsoleRefused);
        QCOMPARE(e.userText(), QStringLiteral("创建本地节点组失败 (401)"));
    }
    const Json site = await(api.getSiteConfig());
    QVERIFY(site.contains("SITE_NAME"));
    QCOMPARE(QString::fromStdString(site["LOGO_URL"].get<std::string>()),
             console.baseUrl() + "/logo.svg");
}

QTEST_GUILESS_MAIN(TestConsoleJourney)
#include "test_console_journey.moc"
