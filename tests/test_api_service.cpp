#include "await.h"
#include "build_config.h"
#include "fixture_server.h"
#include "platform/integrations.h"
#include "platform/json.h"
#include "services/api_service.h"
#include "services/update_service.h"
#include "temp_store.h"
#include "test_integrations.h"
#include "test_pki.h"

#include <QSslKey>
#include <QTest>

using platform::Json;
using testing_support::await;

namespace {
using Pairs = QList<QPair<QString, QString>>;

// Copies the jar into an ordered list of pairs, so that comparisons check the position of each
// cookie as well as its name and value.
Pairs jarOf(const ApiService& api) {
    Pairs pairs;
    for (const auto& [name, value] : api.cookies().entries())
        pairs.append({name, value});
    return pairs;
}

// What an operation ended with: "ok", "api: <message>" or "error".
template <typename T> QString outcome(QCoro::Task<T> task) {
    try {
        await(std::move(task));
        return QStringLiteral("ok");
    } catch (const std::exception& e) {
        if (platform::failureKindOf(e) != platform::FailureKind::ConsoleRefused)
            return QStringLiteral("error");
        return QStringLiteral("api: ") + dynamic_cast<const platform::Failure&>(e).userText();
    }
}
} // namespace

class TestApiService : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void restoresTheStoredJar_data();
    void restoresTheStoredJar();
    void splitsFoldedSetCookieText_data();
    void splitsFoldedSetCookieText();
    void takesCookiesFromSignIn_data();
    void takesCookiesFromSignIn();
    void failureMessages_data();
    void failureMessages();
    void refusalsInTheUsersLanguage_data();
    void refusalsInTheUsersLanguage();
    void registrationWithoutASession_data();
    void registrationWithoutASession();
    void signOutIsToldToTheConsole_data();
    void signOutIsToldToTheConsole();
    void accountRequestsSendExactBodiesAndNoCookie();
    void responseTextFollowsTheCharset_data();
    void responseTextFollowsTheCharset();
    void siteConfig_data();
    void siteConfig();
    void enrolment_data();
    void enrolment();
    void clearAuthForgetsTheSignInButNotTheNode();
    void everyStatusIsReadAsAStatus_data();
    void everyStatusIsReadAsAStatus();
    void redirectedSignInAndEnrolmentKeepOnlyTheJar();
    void manySignInsRedirectedOnceNeverFail();
    void cookiesOnlyFromTheConsolesOrigin_data();
    void cookiesOnlyFromTheConsolesOrigin();

private:
    // Declared in order of dependence. Members are destroyed in reverse, so even without cleanup()
    // the service goes before the server, and the server before the store.
    std::unique_ptr<TempStore> m_store;
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<ApiService> m_api;

    // Reads straight from the store rather than through the service, so tests see what was really
    // persisted. The "<absent>" marker tells a key that was never written, or was removed, from
    // one that holds an empty text.
    QString stored(const QString& key) {
        return await(m_store->store().read(key)).value_or(QStringLiteral("<absent>"));
    }
};

void TestApiService::init() {
    m_store = std::make_unique<TempStore>();
    m_server = std::make_unique<FixtureServer>();
    testing_support::integrations().servers =
        platform::ServerUrls{m_server->baseUrl(), m_server->baseUrl() + "/update/"};
    m_api = std::make_unique<ApiService>(testing_support::integrations());
    await(m_api->init());
}

void TestApiService::cleanup() {
    platform::setStallLimitForTesting(std::nullopt);
    QVERIFY2(m_server->unexpected().isEmpty(), qPrintable(m_server->unexpected().join(", ")));
    m_api.reset();
    testing_support::integrations().servers = platform::ServerUrls::ofBuild();
    m_server.reset();
    m_store.reset();
}

void TestApiService::restoresTheStoredJar_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<Pairs>("jar");
    QTest::addColumn<QString>("header");
    // A null QString means that nothing is written to the store, while the next row writes an
    // empty text. Both must give an empty jar.
    QTest::newRow("nothing stored") << QString() << Pairs{} << QString();
    QTest::newRow("empty text") << "" << Pairs{} << QString();
    // A piece is split at its first "=", so "b=x=y" gives the name "b" and the value "x=y", and
    // writing the jar back gives the same text.
    QTest::newRow("value holding =")
        << "a=1; b=x=y" << Pairs{{"a", "1"}, {"b", "x=y"}} << "a=1; b=x=y";
    QTest::newRow("piece without = is dropped")
        << "a=1; junk; b=2" << Pairs{{"a", "1"}, {"b", "2"}} << "a=1; b=2";
    // Setting a known name replaces the value in place instead of appending: after a=1 and b=2,
    // the piece a=3 yields "a=3; b=2", not "b=2; a=3".
    QTest::newRow("later piece overrides, first place kept")
        << "a=1; b=2; a=3" << Pairs{{"a", "3"}, {"b", "2"}} << "a=3; b=2";
    QTest::newRow("empty value kept") << "sid=" << Pairs{{"sid", ""}} << "sid=";
}

void TestApiService::restoresTheStoredJar() {
    QFETCH(QString, stored);
    QFETCH(Pairs, jar);
    QFETCH(QString, header);
    if (!stored.isNull())
        await(m_store->store().write("auth_cookies", stored));
    testing_support::integrations().servers = platform::ServerUrls::ofBuild();
    ApiService api(testing_support::integrations());
    await(api.init());
    QCOMPARE(api.baseUrl(), QStringLiteral(NARVEX_CONSOLE_URL));
    QCOMPARE(jarOf(api), jar);
    QCOMPARE(api.cookies().header(), header);
    QCOMPARE(await(api.hasAuth()), false);
}

void TestApiService::splitsFoldedSetCookieText_data() {
    QTest::addColumn<QString>("folded");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("one line") << "sid=abc; Path=/" << QStringList{"sid=abc; Path=/"};
    // A comma separates two cookies only when a cookie name and "=" follow it. After "Wed," comes
    // "21 Oct", where a blank follows "21" instead of "=", so the date stays whole. After
    // "HttpOnly," comes "theme=", so the text is split there.
    QTest::newRow("Expires comma does not split")
        << "sid=abc; Expires=Wed, 21 Oct 2026 07:28:00 GMT; HttpOnly,theme=dark"
        << QStringList{"sid=abc; Expires=Wed, 21 Oct 2026 07:28:00 GMT; HttpOnly", "theme=dark"};
    // Blanks and tabs on both sides of the separating comma are dropped, so the first line ends at
    // "Path=/" and the second starts at "b".
    QTest::newRow("blanks and tabs around the comma")
        << "a=1; Path=/  ,\t b=2" << QStringList{"a=1; Path=/", "b=2"};
    QTest::newRow("token characters in the name")
        << "a=1, x!#$%&'*+-.^_|~`9=2" << QStringList{"a=1", "x!#$%&'*+-.^_|~`9=2"};
    // "(" is not allowed in an HTTP token, so "(y)=2" cannot start a new cookie and the comma
    // remains part of the value of "note".
    QTest::newRow("comma before a non-token does not split")
        << "a=1; note=x, (y)=2" << QStringList{"a=1; note=x, (y)=2"};
    QTest::newRow("comma before a name without =") << "a=1, b" << QStringList{"a=1, b"};
}

void TestApiService::splitsFoldedSetCookieText() {
    QFETCH(QString, folded);
    QFETCH(QStringList, lines);
    const auto split = CookieJar::splitSetCookie(folded);
    QCOMPARE(QStringList(split.begin(), split.end()), lines);
}

void TestApiService::takesCookiesFromSignIn_data() {
    QTest::addColumn<QString>("storedBefore");
    QTest::addColumn<QList<QByteArray>>("setCookieLines");
    QTest::addColumn<QString>("header");

    const QByteArray expires = "sid=abc; Path=/; Expires=Wed, 21 Oct 2026 07:28:00 GMT; HttpOnly";
    QTest::newRow("two lines, one with an Expires date")
        << QString() << QList<QByteArray>{"Set-Cookie: " + expires, "Set-Cookie: theme=dark"}
        << "sid=abc; theme=dark";
    QTest::newRow("folded into one header")
        << QString() << QList<QByteArray>{"Set-Cookie: " + expires + ", theme=dark; SameSite=Lax"}
        << "sid=abc; theme=dark";
    QTest::newRow("a known name keeps its place")
        << "a=1; b=2" << QList<QByteArray>{"Set-Cookie: a=9; Path=/"} << "a=9; b=2";
    // Attributes are not acted on: Max-Age=0 would make a browser delete the cookie, but here
    // "sid" stays in its place with an empty value and is still sent.
    QTest::newRow("a cleared cookie stays with an empty value")
        << "sid=old; x=1" << QList<QByteArray>{"Set-Cookie: sid=; Max-Age=0"} << "sid=; x=1";
    QTest::newRow("no name or no = adds nothing")
        << QString() << QList<QByteArray>{"Set-Cookie: =abc", "Set-Cookie: novalue; Path=/"}
        << QString();
    // The value runs from the first "=" up to the ";". Quotes, the inner blank and the trailing
    // "=" are passed on untouched, since the console must get back exactly what it set.
    QTest::newRow("value kept exactly, quotes and blanks")
        << QString() << QList<QByteArray>{"Set-Cookie: q=\"a b\"=; Path=/"} << "q=\"a b\"=";
    QTest::newRow("no Set-Cookie keeps the jar") << "a=1" << QList<QByteArray>{} << "a=1";

    // A hostile answer's thousands of cookies: the jar keeps what a console needs, and a name
    // it knows is still updated once it is full.
    // (Folded into a few header lines: Qt's reply takes at most 100 of them.)
    QList<QByteArray> flood;
    // The expected jar starts with "a" because that cookie was stored before the sign-in, and its
    // value is already 9 because the last header line updates it. It counts towards the limit, so
    // kMaxCookies - 1 places are left for the new names.
    QStringList kept{QStringLiteral("a=9")};
    for (int line = 0; line < 10; ++line) {
        QByteArrayList folded;
        for (int i = line * 60; i < (line + 1) * 60; ++i) {
            folded.append("c" + QByteArray::number(i) + "=v" + QByteArray::number(i));
            if (kept.size() < static_cast<qsizetype>(CookieJar::kMaxCookies))
                kept.append(QStringLiteral("c%1=v%1").arg(i));
        }
        flood.append("Set-Cookie: " + folded.join(", "));
    }
    flood.append("Set-Cookie: a=9");
    QTest::newRow("a flood of cookies") << "a=1" << flood << kept.join(QStringLiteral("; "));
    // A cookie with a 5000-byte value is skipped on its own. It neither fails the sign-in nor
    // stops the cookie after it from being taken.
    QTest::newRow("a cookie past its size")
        << "a=1" << QList<QByteArray>{"Set-Cookie: big=" + QByteArray(5000, 'x'), "Set-Cookie: b=2"}
        << "a=1; b=2";
}

void TestApiService::takesCookiesFromSignIn() {
    QFETCH(QString, storedBefore);
    QFETCH(QList<QByteArray>, setCookieLines);
    QFETCH(QString, header);
    if (!storedBefore.isNull()) {
        await(m_store->store().write("auth_cookies", storedBefore));
        // The service loaded its jar in the fixture's init(), before this text was written, so it
        // has to be initialised again to see it.
        await(m_api->init());
    }
    m_server->on("POST", "/api/auth/sign-in/email",
                 FixtureServer::json(200, R"({"user":{}})", setCookieLines));
    await(m_api->signIn("a@b.c", "pw"));
    QCOMPARE(m_api->cookies().header(), header);
    // The jar is persisted in the same "name=value; ..." form as the Cookie header, so one
    // expected text serves for both memory and store.
    QCOMPARE(stored("auth_cookies"), header);
}

void TestApiService::failureMessages_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("storedCookies");

    const QByteArray signIn = "/api/auth/sign-in/email";
    const QList<QByteArray> cookie{"Set-Cookie: sid=new"};
    QTest::newRow("401 with an empty body")
        << signIn << FixtureServer::response(401, "application/json", "") << "api: 登录失败 (401)"
        << "<absent>";
    QTest::newRow("400 with a message")
        << signIn << FixtureServer::json(400, R"({"message":"邮箱格式不正确"})")
        << "api: 邮箱格式不正确"
        << "<absent>";
    QTest::newRow("400 with an empty message")
        << signIn << FixtureServer::json(400, R"({"message":""})") << "api: 登录失败 (400)"
        << "<absent>";
    QTest::newRow("400 with a null message")
        << signIn << FixtureServer::json(400, R"({"message":null})") << "api: 登录失败 (400)"
        << "<absent>";
    QTest::newRow("400 without a message")
        << signIn << FixtureServer::json(400, R"({"code":"X"})") << "api: 登录失败 (400)"
        << "<absent>";
    QTest::newRow("a numeric message is a type error")
        << signIn << FixtureServer::json(400, R"({"message":5})") << "error"
        << "<absent>";
    QTest::newRow("an HTML error page is a general error")
        << signIn << FixtureServer::response(502, "text/html", "<html>Bad gateway</html>")
        << "error"
        << "<absent>";
    QTest::newRow("blanks only is a general error")
        << signIn << FixtureServer::json(500, "  ") << "error"
        << "<absent>";
    QTest::newRow("an array is a general error")
        << signIn << FixtureServer::json(400, "[]") << "error"
        << "<absent>";
    QTest::newRow("cookies on a failure are not taken")
        << signIn << FixtureServer::json(401, "", cookie) << "api: 登录失败 (401)"
        << "<absent>";
    QTest::newRow("200 with an empty body fails after the cookies are saved")
        << signIn << FixtureServer::json(200, "", cookie) << "error"
        << "sid=new";
    QTest::newRow("200 with an array fails after the cookies are saved")
        << signIn << FixtureServer::json(200, "[1]", cookie) << "error"
        << "sid=new";
    QTest::newRow("registration answered 201 is a failure")
        << QByteArray("/api/auth/sign-up/email") << FixtureServer::json(201, "{}", cookie)
        << "api: 注册失败 (201)"
        << "<absent>";
    QTest::newRow("code request failure")
        << QByteArray("/api/auth/email-otp/send-verification-otp") << FixtureServer::json(500, "")
        << "api: 发送验证码失败 (500)"
        << "<absent>";
    QTest::newRow("code request 200 with any body succeeds")
        << QByteArray("/api/auth/email-otp/send-verification-otp")
        << FixtureServer::response(200, "text/html", "<html>ok</html>") << "ok"
        << "<absent>";
    QTest::newRow("code sign-in failure")
        << QByteArray("/api/auth/sign-in/email-otp") << FixtureServer::json(401, "")
        << "api: 验证码登录失败 (401)"
        << "<absent>";
}

void TestApiService::failureMessages() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, answer);
    // This local hides the helper function of the same name, which is why the calls below are
    // written with a leading "::".
    QFETCH(QString, outcome);
    QFETCH(QString, storedCookies);
    m_server->on("POST", path, answer);
    QString result;
    if (path.endsWith("sign-in/email"))
        result = ::outcome(m_api->signIn("a@b.c", "pw"));
    else if (path.endsWith("sign-up/email"))
        result = ::outcome(m_api->signUp("a@b.c", "pw", "N"));
    else if (path.endsWith("send-verification-otp"))
        result = ::outcome(m_api->sendEmailOtp("a@b.c"));
    else
        result = ::outcome(m_api->signInWithOtp("a@b.c", "123456"));
    QCOMPARE(result, outcome);
    QCOMPARE(stored("auth_cookies"), storedCookies);
    // Signing in or registering does not store a token by itself; that comes from the node group
    // request, which is not made here.
    QCOMPARE(stored("token"), QStringLiteral("<absent>"));
}

// The real console's answers, as its authentication library words them, and bad ones.
void TestApiService::refusalsInTheUsersLanguage_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("shown");

    const QByteArray signIn = "/api/auth/sign-in/email";
    const QByteArray signUp = "/api/auth/sign-up/email";
    const QByteArray sendCode = "/api/auth/email-otp/send-verification-otp";
    const QByteArray codeSignIn = "/api/auth/sign-in/email-otp";
    const auto refusal = [](int status, const QByteArray& message, const QByteArray& code,
                            const QList<QByteArray>& headers = {}) {
        Json body = Json::object();
        body["message"] = message.toStdString();
        if (!code.isEmpty())
            body["code"] = code.toStdString();
        return FixtureServer::json(status, QByteArray::fromStdString(body.dump()), headers);
    };
    const QByteArray tooMany = "Too many requests. Please try again later.";

    QTest::newRow("wrong password")
        << signIn << refusal(401, "Invalid email or password", "INVALID_EMAIL_OR_PASSWORD")
        << "邮箱或密码错误";
    QTest::newRow("wrong code") << codeSignIn << refusal(400, "Invalid OTP", "INVALID_OTP")
                                << "验证码错误";
    QTest::newRow("account exists") << signUp
                                    << refusal(422, "User already exists. Use another email.",
                                               "USER_ALREADY_EXISTS_USE_ANOTHER_EMAIL")
                                    << "该邮箱已注册，请直接登录或换一个邮箱";
    QTest::newRow("malformed address")
        << signUp << refusal(400, "[body.email] Invalid email address", "VALIDATION_ERROR")
        << "填写的内容格式不正确，请检查后重试";
    QTest::newRow("short password")
        << signUp << refusal(400, "Password too short", "PASSWORD_TOO_SHORT")
        << "密码太短，请设置更长的密码";
    QTest::newRow("code for a malformed address")
        << sendCode << refusal(400, "Invalid email", "INVALID_EMAIL") << "邮箱格式不正确";
    QTest::newRow("three wrong codes")
        << codeSignIn << refusal(403, "Too many attempts", "TOO_MANY_ATTEMPTS")
        << "验证码错误次数过多，请重新获取";
    QTest::newRow("address not verified")
        << signIn << refusal(403, "Email not verified", "EMAIL_NOT_VERIFIED")
        << "邮箱尚未验证，请先查收邮件完成验证，或使用邮箱验证码登录";
    QTest::newRow("rate limited, its wait named")
        << signIn << refusal(429, tooMany, {}, {"X-Retry-After: 10"})
        << "请求过于频繁，请 10 秒后重试";
    QTest::newRow("rate limited, the standard header")
        << codeSignIn << refusal(429, tooMany, {}, {"Retry-After: 45"})
        << "请求过于频繁，请 45 秒后重试";
    QTest::newRow("rate limited for minutes")
        << sendCode << refusal(429, tooMany, {}, {"Retry-After: 300"})
        << "请求过于频繁，请 5 分钟后重试";
    QTest::newRow("rate limited, no wait")
        << signUp << refusal(429, tooMany, {}) << "请求过于频繁，请稍后重试";
    QTest::newRow("rate limited for a year")
        << signIn << refusal(429, tooMany, {}, {"X-Retry-After: 31536000"})
        << "请求过于频繁，请稍后重试";
    QTest::newRow("rate limited, a wait past any number")
        << signIn << refusal(429, tooMany, {}, {"Retry-After: 99999999999999999999999999"})
        << "请求过于频繁，请稍后重试";
    QTest::newRow("rate limited until a date")
        << signIn << refusal(429, tooMany, {}, {"Retry-After: Wed, 21 Oct 2037 07:28:00 GMT"})
        << "请求过于频繁，请稍后重试";
    QTest::newRow("rate limited, a negative wait")
        << signIn << refusal(429, tooMany, {}, {"X-Retry-After: -5"}) << "请求过于频繁，请稍后重试";
    QTest::newRow("rate limited in Chinese still names the wait")
        << signIn << refusal(429, "请求太多", {}, {"X-Retry-After: 7"})
        << "请求过于频繁，请 7 秒后重试";
    QTest::newRow("rate limited in Chinese without a wait, as written")
        << signIn << refusal(429, "请求太多", {}) << "请求太多";
    QTest::newRow("a Chinese message is shown as written")
        << signIn << refusal(401, "账户已被停用", "INVALID_EMAIL_OR_PASSWORD") << "账户已被停用";
    QTest::newRow("Chinese and English mixed is shown as written")
        << signIn << refusal(400, "邮箱 invalid, 请检查", "INVALID_EMAIL")
        << "邮箱 invalid, 请检查";
    QTest::newRow("Chinese with markup is shown as plain text")
        << signIn << refusal(400, "<b>错误</b><script>x()</script>", {})
        << "<b>错误</b><script>x()</script>";
    QTest::newRow("English markup without a code")
        << signIn << refusal(400, "<h1>Bad request</h1>", {}) << "登录失败 (400)";
    QTest::newRow("an unknown code")
        << sendCode << refusal(400, "Something new", "SOMETHING_NEW") << "发送验证码失败 (400)";
    QTest::newRow("a code that is a number")
        << codeSignIn << FixtureServer::json(400, R"({"message":"Invalid OTP","code":42})")
        << "验证码登录失败 (400)";
    QTest::newRow("a code that is an object")
        << codeSignIn << FixtureServer::json(400, R"({"message":"Invalid OTP","code":{"a":1}})")
        << "验证码登录失败 (400)";
    QTest::newRow("a code without a message")
        << signIn << FixtureServer::json(401, R"({"code":"INVALID_EMAIL_OR_PASSWORD"})")
        << "邮箱或密码错误";
    QTest::newRow("100 KB of Chinese falls back to the code")
        << signUp << refusal(400, QString(50000, QChar(0x9519)).toUtf8(), "PASSWORD_TOO_SHORT")
        << "密码太短，请设置更长的密码";
    QTest::newRow("100 KB of English falls back to the operation")
        << signUp << refusal(400, QByteArray(100 * 1024, 'x'), {}) << "注册失败 (400)";
}

void TestApiService::refusalsInTheUsersLanguage() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, answer);
    QFETCH(QString, shown);
    m_server->on("POST", path, answer);
    QString result;
    if (path.endsWith("sign-in/email"))
        result = ::outcome(m_api->signIn("a@b.c", "pw"));
    else if (path.endsWith("sign-up/email"))
        result = ::outcome(m_api->signUp("a@b.c", "pw", "N"));
    else if (path.endsWith("send-verification-otp"))
        result = ::outcome(m_api->sendEmailOtp("a@b.c"));
    else
        result = ::outcome(m_api->signInWithOtp("a@b.c", "123456"));
    QCOMPARE(result, QStringLiteral("api: ") + shown);
    // Asked once: nothing is tried again by itself, a 429 included.
    QCOMPARE(m_server->requests().size(), size_t(1));
}

void TestApiService::registrationWithoutASession_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("enrols");

    const QByteArray user = R"("user":{"email":"a@b.c","emailVerified":false})";
    QTest::newRow("null token, no cookie: the e-mail waits to be verified")
        << FixtureServer::json(200, "{\"token\":null," + user + "}")
        << "api: 账户已创建，请查收邮件完成邮箱验证后登录；在此之前也可以使用邮箱验证码登录"
        << false;
    QTest::newRow("no token member, no cookie")
        << FixtureServer::json(200, "{" + user + "}")
        << "api: 账户已创建，请查收邮件完成邮箱验证后登录；在此之前也可以使用邮箱验证码登录"
        << false;
    QTest::newRow("a cookie but a null token enrols by the cookie")
        << FixtureServer::json(200, "{\"token\":null," + user + "}",
                               {"Set-Cookie: better-auth.session_token=s.sig%3D; Path=/"})
        << "ok" << true;
    QTest::newRow("a token and a cookie enrols")
        << FixtureServer::json(200, "{\"token\":\"s\"," + user + "}",
                               {"Set-Cookie: better-auth.session_token=s.sig%3D; Path=/"})
        << "ok" << true;
}

void TestApiService::registrationWithoutASession() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, outcome);
    QFETCH(bool, enrols);
    m_server->on("POST", "/api/auth/sign-up/email", answer);
    if (enrols)
        m_server->on("POST", "/api/node/group/local", FixtureServer::json(200, R"({"token":"t"})"));
    QCOMPARE(::outcome(m_api->registerAndConfigure("a@b.c", "pw", "N")), outcome);
    QCOMPARE(m_server->requests().size(), size_t(enrols ? 2 : 1));
    QCOMPARE(await(m_api->hasAuth()), enrols);
}

void TestApiService::signOutIsToldToTheConsole_data() {
    QTest::addColumn<QByteArray>("answer");

    QTest::newRow("ended") << FixtureServer::json(
        200, R"({"success":true})", {"Set-Cookie: better-auth.session_token=; Max-Age=0; Path=/"});
    QTest::newRow("no sign-out route") << FixtureServer::json(404, R"({"message":"Not found"})");
    QTest::newRow("refused") << FixtureServer::json(
        403, R"({"message":"Missing or null Origin","code":"MISSING_OR_NULL_ORIGIN"})");
    QTest::newRow("an HTML page") << FixtureServer::response(500, "text/html", "<html>oops</html>");
    QTest::newRow("no answer at all") << FixtureServer::never();
}

void TestApiService::signOutIsToldToTheConsole() {
    QFETCH(QByteArray, answer);
    platform::setStallLimitForTesting(std::chrono::milliseconds(300));
    const QString jar = "better-auth.session_token=id.sig%2Bx%3D; better-auth.session_data=d";
    await(m_store->store().write("auth_cookies", jar));
    await(m_store->store().write("token", "t"));
    await(m_api->init());
    m_server->on("POST", "/api/auth/sign-out", answer);

    m_api->endConsoleSession();
    // Not waited for: the sign-out goes on at once, whatever the console does.
    await(m_api->clearAuth());
    QVERIFY(!await(m_api->hasAuth()));
    QVERIFY(m_api->cookies().isEmpty());
    QTRY_COMPARE(m_server->requests().size(), size_t(1));
    const auto& request = m_server->requests().front();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.header("Cookie"), jar.toLatin1());
    QCOMPARE(request.header("Origin"), m_server->baseUrl().toLatin1());
    QCOMPARE(request.body, QByteArray());
    // Once: the jar is forgotten, so a second sign-out has nothing to end. A request sent
    // after it arrives alone.
    m_api->endConsoleSession();
    m_server->on("GET", "/api/system/config/site", FixtureServer::json(200, "{}"));
    await(m_api->getSiteConfig());
    QCOMPARE(m_server->requests().size(), size_t(2));
    QCOMPARE(m_server->requests().back().path, QByteArray("/api/system/config/site"));
    QCOMPARE(stored("auth_cookies"), QStringLiteral("<absent>"));
}

void TestApiService::accountRequestsSendExactBodiesAndNoCookie() {
    await(m_store->store().write("auth_cookies", "sid=1"));
    await(m_api->init());
    // Guards the test itself: with an empty jar the check for a missing Cookie header would pass
    // without proving anything. None of the answers below sets a cookie, so "sid=1" stays in the
    // jar throughout.
    QVERIFY(!m_api->cookies().isEmpty());
    m_server->on("POST", "/api/auth/sign-in/email", FixtureServer::json(200, "{}"));
    m_server->on("POST", "/api/auth/sign-up/email", FixtureServer::json(200, "{}"));
    m_server->on("POST", "/api/auth/email-otp/send-verification-otp", FixtureServer::json(200, ""));
    m_server->on("POST", "/api/auth/sign-in/email-otp", FixtureServer::json(200, "{}"));
    m_server->on("GET", "/api/system/config/site", FixtureServer::json(200, "{}"));

    // The inputs are chosen to expose unwanted changes: a leading blank that trimming would
    // remove, a quote that needs escaping, text outside ASCII, and further down a code whose
    // leading zero would be lost if it were sent as a number.
    await(m_api->signIn(" a@b.c", "p\"w 密码"));
    await(m_api->signUp("a@b.c", "pw", "张三"));
    await(m_api->sendEmailOtp("a@b.c"));
    await(m_api->signInWithOtp("a@b.c", "012345"));
    await(m_api->getSiteConfig());

    const QList<QByteArray> bodies{
        R"({"email":" a@b.c","password":"p\"w 密码"})",
        R"({"email":"a@b.c","password":"pw","name":"张三"})",
        R"({"email":"a@b.c","type":"sign-in"})",
        R"({"email":"a@b.c","otp":"012345"})",
        "",
    };
    const auto& requests = m_server->requests();
    // Must stay ahead of the loop: a mismatch ends the test here, so the index into "bodies"
    // cannot run past its end.
    QCOMPARE(requests.size(), size_t(bodies.size()));
    for (size_t i = 0; i < requests.size(); ++i) {
        const auto& request = requests[i];
        QCOMPARE(request.body, QString::fromUtf8(bodies[qsizetype(i)]).toUtf8());
        QVERIFY2(!request.hasHeader("Cookie"), request.path.constData());
        if (request.method == "POST")
            QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        else
            QVERIFY(!request.hasHeader("Content-Type"));
    }
}

void TestApiService::responseTextFollowsTheCharset_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("message");
    const QString chinese = QStringLiteral("验证码错误");
    QTest::newRow("application/json is UTF-8") << QByteArray("application/json") << chinese;
    // Read as Latin-1, the bytes hold no Chinese: the operation's own text is shown instead.
    QTest::newRow("text/plain without charset is Latin-1")
        << QByteArray("text/plain") << QStringLiteral("验证码登录失败 (400)");
}

void TestApiService::responseTextFollowsTheCharset() {
    QFETCH(QByteArray, contentType);
    QFETCH(QString, message);
    m_server->on("POST", "/api/auth/sign-in/email-otp",
                 FixtureServer::response(400, contentType,
                                         QStringLiteral(R"({"message":"验证码错误"})").toUtf8()));
    QCOMPARE(outcome(m_api->signInWithOtp("a@b.c", "1")), QStringLiteral("api: ") + message);
}

void TestApiService::siteConfig_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("outcome");
    // A failure status is not an error for the site configuration: the caller gets an empty object
    // and the body is ignored. Only a 200 answer is parsed, and then it has to be an object.
    QTest::newRow("404 gives an empty map")
        << FixtureServer::json(404, R"({"message":"x"})") << "{}";
    // The members are deliberately not in alphabetical order. A JSON type that sorts its keys
    // would put ALLOW_REGISTER first and fail this row. Null and numeric values pass through
    // unchanged.
    QTest::newRow("an object in member order")
        << FixtureServer::json(200, R"({"SITE_NAME":"N","ALLOW_REGISTER":0,"LOGO_URL":null})")
        << R"({"SITE_NAME":"N","ALLOW_REGISTER":0,"LOGO_URL":null})";
    QTest::newRow("an HTML page with 200 is an error")
        << FixtureServer::response(200, "text/html", "<html/>") << "error";
    QTest::newRow("an array is an error") << FixtureServer::json(200, "[]") << "error";
}

void TestApiService::siteConfig() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, outcome);
    m_server->on("GET", "/api/system/config/site", answer);
    QString result;
    try {
        result = QString::fromStdString(await(m_api->getSiteConfig()).dump());
    } catch (const std::exception& e) {
        result =
            platform::failureKindOf(e) == platform::FailureKind::ConsoleRefused ? "api" : "error";
    }
    QCOMPARE(result, outcome);
}

void TestApiService::enrolment_data() {
    QTest::addColumn<QList<QByteArray>>("signInCookies");
    QTest::addColumn<QByteArray>("groupAnswer");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QByteArray>("cookieSent");
    QTest::addColumn<QString>("storedToken");

    const QList<QByteArray> cookies{"Set-Cookie: sid=abc; Path=/; HttpOnly", "Set-Cookie: extra=1"};
    QTest::newRow("success stores the token")
        << cookies << FixtureServer::json(200, R"({"id":"g","token":"node-token"})") << "ok"
        << QByteArray("sid=abc; extra=1") << "node-token";
    // Sign-in and group creation are not undone together: the cookies saved by the sign-in survive
    // when the second request fails. The server's own message is not shown here, unlike in a
    // failed sign-in; the text is built from the status alone.
    QTest::newRow("403 keeps the cookies, stores no token")
        << cookies << FixtureServer::json(403, R"({"message":"ignored"})")
        << "api: 创建本地节点组失败 (403)" << QByteArray("sid=abc; extra=1") << "<absent>";
    QTest::newRow("a numeric token is a type error")
        << cookies << FixtureServer::json(200, R"({"token":5})") << "error"
        << QByteArray("sid=abc; extra=1") << "<absent>";
    QTest::newRow("a missing token is an error")
        << cookies << FixtureServer::json(200, R"({"id":"g"})") << "error"
        << QByteArray("sid=abc; extra=1") << "<absent>";
    QTest::newRow("an empty jar sends no Cookie header")
        << QList<QByteArray>{} << FixtureServer::json(200, R"({"token":"t"})") << "ok"
        << QByteArray() << "t";
    // The jar is filled from account answers only. If "group=1" were taken, the stored cookies
    // would no longer equal the Cookie header that was sent, which the test compares.
    QTest::newRow("cookies set by the group answer are not taken")
        << cookies << FixtureServer::json(200, R"({"token":"t"})", {"Set-Cookie: group=1"}) << "ok"
        << QByteArray("sid=abc; extra=1") << "t";
}

void TestApiService::enrolment() {
    QFETCH(QList<QByteArray>, signInCookies);
    QFETCH(QByteArray, groupAnswer);
    QFETCH(QString, outcome);
    QFETCH(QByteArray, cookieSent);
    QFETCH(QString, storedToken);
    m_server->on("POST", "/api/auth/sign-in/email", FixtureServer::json(200, "{}", signInCookies));
    m_server->on("POST", "/api/node/group/local", groupAnswer);

    // Two requests are made in turn: the sign-in fills the jar, then the node group is requested
    // with that jar, and the token from its answer is stored. The last recorded request is
    // therefore the group one.
    QCOMPARE(::outcome(m_api->loginAndConfigure("a@b.c", "pw")), outcome);
    const auto& group = m_server->requests().back();
    QCOMPARE(group.path, QByteArray("/api/node/group/local"));
    QCOMPARE(group.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(group.hasHeader("Cookie"), !cookieSent.isEmpty());
    QCOMPARE(group.header("Cookie"), cookieSent);
    // The headers in the order the console expects them: Content-Type, then Cookie.
    QList<QByteArray> order;
    for (const auto& [name, value] : group.headers) {
        if (name.compare("content-type", Qt::CaseInsensitive) == 0 ||
            name.compare("cookie", Qt::CaseInsensitive) == 0)
            order.append(name.toLower());
    }
    const QList<QByteArray> expectedOrder = cookieSent.isEmpty()
                                                ? QList<QByteArray>{"content-type"}
                                                : QList<QByteArray>{"content-type", "cookie"};
    QCOMPARE(order, expectedOrder);
    QCOMPARE(group.body, QByteArray());
    QCOMPARE(stored("token"), storedToken);
    QCOMPARE(stored("auth_cookies"), QString::fromLatin1(cookieSent));
    // Holds for each row: the failing ones still have cookies stored but no token, so hasAuth()
    // must be false for them.
    QCOMPARE(await(m_api->hasAuth()), outcome == "ok");
}

void TestApiService::clearAuthForgetsTheSignInButNotTheNode() {
    await(m_store->store().write("auth_cookies", "a=1"));
    await(m_store->store().write("token", "t"));
    await(m_store->store().write("node_id", "n"));
    // Loads the cookies written above into memory. Without this the jar would be empty from the
    // start, and the check after clearAuth() would prove nothing about it.
    await(m_api->init());
    QVERIFY(await(m_api->hasAuth()));
    await(m_api->clearAuth());
    QVERIFY(m_api->cookies().isEmpty());
    QVERIFY(!await(m_api->hasAuth()));
    QCOMPARE(stored("auth_cookies"), QStringLiteral("<absent>"));
    QCOMPARE(stored("token"), QStringLiteral("<absent>"));
    // The node's identity outlives a sign-out, so signing in again does not turn this machine into
    // a new node.
    QCOMPARE(stored("node_id"), QStringLiteral("n"));
}

void TestApiService::everyStatusIsReadAsAStatus_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<QByteArray>>("headerLines");
    QTest::newRow("401 without a challenge") << 401 << QList<QByteArray>{};
    QTest::newRow("401 with a challenge")
        << 401 << QList<QByteArray>{"WWW-Authenticate: Basic realm=\"x\""};
    QTest::newRow("407 without a challenge") << 407 << QList<QByteArray>{};
    QTest::newRow("407 with a challenge")
        << 407 << QList<QByteArray>{"Proxy-Authenticate: Basic realm=\"x\""};
    // With no Location there is nowhere to go, so the redirect status itself must be reported like
    // any other status.
    QTest::newRow("302 without Location") << 302 << QList<QByteArray>{};
    QTest::newRow("204") << 204 << QList<QByteArray>{};
    QTest::newRow("502") << 502 << QList<QByteArray>{};
}

void TestApiService::everyStatusIsReadAsAStatus() {
    // Each kind of request reads a status its own way, whatever Qt files the status under.
    QFETCH(int, status);
    QFETCH(QList<QByteArray>, headerLines);
    const QString code = QString::number(status);
    const QByteArray body = status == 204 ? QByteArray() : QByteArray(" v" + code.toLatin1() + " ");
    const QByteArray answer = FixtureServer::response(status, "text/plain", body, headerLines);
    const QByteArray emptyJsonAnswer =
        FixtureServer::response(status, "application/json", {}, headerLines);
    m_server->on("POST", "/api/auth/sign-in/email", emptyJsonAnswer);
    m_server->on("GET", "/api/system/config/site", answer);
    m_server->on("POST", "/api/node/group/local", answer);
    m_server->on("GET", "/update/VERSION", answer);

    QCOMPARE(outcome(m_api->signIn("a@b.c", "pw")), "api: 登录失败 (" + code + ")");
    QCOMPARE(QString::fromStdString(await(m_api->getSiteConfig()).dump()), QStringLiteral("{}"));
    QCOMPARE(outcome(m_api->getOrCreateLocalNodeGroup()), "api: 创建本地节点组失败 (" + code + ")");
    testing_support::integrations().servers =
        platform::ServerUrls{m_server->baseUrl(), m_server->baseUrl() + "/update/"};
    // Only a 2xx answer can publish a version, and a 204's empty body is none.
    QCOMPARE(testing_support::errorOf(
                 UpdateService(testing_support::integrations()).checkUpdate("1.0.0")),
             status == 204 ? QStringLiteral("The update server's answer is not a version")
                           : "The update server answered with status " + code);
    QCOMPARE(stored("auth_cookies"), QStringLiteral("<absent>"));
}

void TestApiService::redirectedSignInAndEnrolmentKeepOnlyTheJar() {
    // A load balancer answers both requests with a 307 that sets a cookie of its own.
    m_server->on("POST", "/api/auth/sign-in/email",
                 FixtureServer::response(307, {}, {},
                                         {"Location: /lb/sign-in", "Set-Cookie: lb=1; Path=/"}));
    m_server->on("POST", "/lb/sign-in",
                 FixtureServer::json(200, "{}", {"Set-Cookie: sid=abc; HttpOnly"}));
    m_server->on(
        "POST", "/api/node/group/local",
        FixtureServer::response(307, {}, {}, {"Location: /lb/group", "Set-Cookie: lb=2; Path=/"}));
    m_server->on("POST", "/lb/group", FixtureServer::json(200, R"({"token":"node-token"})"));

    QCOMPARE(outcome(m_api->loginAndConfigure("a@b.c", "pw")), QStringLiteral("ok"));
    const auto& requests = m_server->requests();
    QCOMPARE(requests.size(), size_t(4));
    // The order is sign-in, /lb/sign-in, group, /lb/group. Account requests carry no cookies, not
    // even the balancer's "lb=1" on the second hop. Both group requests carry just "sid=abc", so
    // "lb=1" from the sign-in hop and "lb=2" from the group hop are left out of the jar and the
    // store.
    QVERIFY(!requests[0].hasHeader("Cookie"));
    QVERIFY(!requests[1].hasHeader("Cookie"));
    QCOMPARE(requests[1].body, QByteArray(R"({"email":"a@b.c","password":"pw"})"));
    QCOMPARE(requests[2].header("Cookie"), QByteArray("sid=abc"));
    QCOMPARE(requests[3].header("Cookie"), QByteArray("sid=abc"));
    QCOMPARE(stored("auth_cookies"), QStringLiteral("sid=abc"));
    QCOMPARE(stored("token"), QStringLiteral("node-token"));
}

void TestApiService::manySignInsRedirectedOnceNeverFail() {
    // Qt's own redirect handling lost a 307 POST about once in twenty; ours must never.
    m_server->on("POST", "/api/auth/sign-in/email",
                 FixtureServer::response(307, {}, {}, {"Location: /real/sign-in"}));
    // Answers according to the body it receives, so a redirect that arrives without its body shows
    // up as "api: body lost" instead of passing unnoticed.
    m_server->on("POST", "/real/sign-in", [](const FixtureServer::Request& request) {
        return request.body == R"({"email":"a@b.c","password":"pw"})"
                   ? FixtureServer::json(200, "{}", {"Set-Cookie: sid=s"})
                   : FixtureServer::json(400, R"({"message":"body lost"})");
    });
    int failures = 0;
    QString firstFailure;
    // The number of rounds makes a rare loss visible: at one failure in twenty, the chance of 200
    // clean sign-ins is 0.95 to the power of 200, about 0.004%.
    for (int i = 0; i < 200; ++i) {
        const QString result = outcome(m_api->signIn("a@b.c", "pw"));
        if (result != "ok") {
            ++failures;
            if (firstFailure.isEmpty())
                firstFailure = result;
        }
    }
    QVERIFY2(
        failures == 0,
        qPrintable(QStringLiteral("%1 of 200 failed, first: %2").arg(failures).arg(firstFailure)));
    // Two requests for each of the 200 sign-ins. A higher count would mean that a lost request was
    // quietly sent again.
    QCOMPARE(m_server->requests().size(), size_t(400));
}

void TestApiService::cookiesOnlyFromTheConsolesOrigin_data() {
    QTest::addColumn<QString>("finalOrigin");
    QTest::addColumn<bool>("taken");
    // Scheme, host and port must all match the console's for cookies to be taken; each of the
    // other rows sets out to break one of them.
    QTest::newRow("the same origin") << "same" << true;
    QTest::newRow("another host (127.0.0.2)") << "host" << false;
    QTest::newRow("another port") << "port" << false;
    QTest::newRow("another scheme (https)") << "scheme" << false;
}

// A sign-in redirected to another origin that sets a session must not plant it: the node group
// would then be asked for with a session of that origin's choosing.
void TestApiService::cookiesOnlyFromTheConsolesOrigin() {
    QFETCH(QString, finalOrigin);
    QFETCH(bool, taken);
    // Declared before the server that uses its certificate, so it is destroyed after that server.
    std::optional<TestPki> pki; // made only where needed: it runs openssl
    std::unique_ptr<FixtureServer> elsewhere;
    if (finalOrigin == "host") {
        elsewhere = std::make_unique<FixtureServer>(QHostAddress(QStringLiteral("127.0.0.2")));
    } else if (finalOrigin == "port") {
        elsewhere = std::make_unique<FixtureServer>();
    } else if (finalOrigin == "scheme") {
        pki.emplace();
        QVERIFY2(pki->ok(), qPrintable(pki->error()));
        // The service's client has to accept the test certificate. Otherwise the redirect would
        // fail in the TLS handshake and the row would say nothing about cookies.
        pki->trustInThisProcess();
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate::fromPath(pki->valid().cert).value(0));
        QFile key(pki->valid().key);
        QVERIFY(key.open(QIODevice::ReadOnly));
        tls.setPrivateKey(QSslKey(&key, QSsl::Ec));
        // On the server side this means that no certificate is asked of the client; it does not
        // loosen the client's check of the server.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        elsewhere = std::make_unique<FixtureServer>(tls);
    }
    FixtureServer& target = elsewhere ? *elsewhere : *m_server;
    m_server->on(
        "POST", "/api/auth/sign-in/email",
        FixtureServer::response(307, {}, {}, {"Location: " + target.url("/s").toEncoded()}));
    target.on("POST", "/s", FixtureServer::json(200, "{}", {"Set-Cookie: sid=chosen; Path=/"}));
    m_server->on("POST", "/api/node/group/local",
                 FixtureServer::json(200, R"({"token":"node-token"})"));

    const QString result = outcome(m_api->loginAndConfigure("a@b.c", "pw"));
    // The redirect is followed and the sign-in succeeds in every row. A foreign origin loses only
    // its cookies, and enrolment then goes on with an empty jar.
    QCOMPARE(result, QStringLiteral("ok"));
    const Pairs expected = taken ? Pairs{{"sid", "chosen"}} : Pairs{};
    QCOMPARE(jarOf(*m_api), expected);
    // After a foreign answer the key is not written at all, whereas a sign-in answered by the
    // console itself saves the jar even when it is empty.
    QCOMPARE(stored("auth_cookies"),
             taken ? QStringLiteral("sid=chosen") : QStringLiteral("<absent>"));
    const auto& requests = m_server->requests();
    QCOMPARE(requests.back().path, QByteArray("/api/node/group/local"));
    QCOMPARE(requests.back().hasHeader("Cookie"), taken);
}

// Runs the tests under a QCoreApplication, which gives the network code its event loop without
// needing a display. The moc output is included below because the Q_OBJECT class is declared in a
// .cpp file rather than a header.
QTEST_GUILESS_MAIN(TestApiService)
#include "test_api_service.moc"
