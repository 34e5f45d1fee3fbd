#include "services/api_service.h"

#include "platform/error_report.h"
#include "platform/failure.h"
#include "platform/integrations.h"
#include "services/keys.h"
#include "services/texts.h"

#include <QPointer>
#include <algorithm>
#include <optional>
#include <stdexcept>

using platform::Json;

namespace {
// The node group answer's member that carries the node token.
constexpr auto kTokenMember = "token";
constexpr auto kJsonContentType = "application/json";

// Account bodies: every member a text, in the order given.
Json textObject(std::initializer_list<std::pair<const char*, QString>> members) {
    Json body = Json::object();
    for (const auto& [key, value] : members)
        body[key] = platform::toUtf8(value);
    return body;
}

// Past this, a console's message is not shown even in Chinese: the error box holds a sentence,
// not a page. The log keeps a little more of it.
constexpr qsizetype kMaxShownMessage = 200;
constexpr qsizetype kMaxLoggedMessage = 500;

bool holdsChinese(const QString& text) {
    for (const char32_t c : text.toUcs4()) {
        if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
            (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3134F))
            return true;
    }
    return false;
}

// The wait a 429 names, in whole seconds: X-Retry-After (the authentication library's) or
// Retry-After. A date, or anything but digits, names none.
std::optional<qint64> retryAfterSeconds(const platform::HttpResponse& response) {
    for (const char* name : {"x-retry-after", "retry-after"}) {
        for (const QByteArray& value : response.headerValues(name)) {
            const QByteArray digits = value.trimmed();
            // Eighteen digits cannot overflow; a wait that long is not believed anyway.
            if (digits.isEmpty() || digits.size() > 18 ||
                !std::all_of(digits.begin(), digits.end(),
                             [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            return digits.toLongLong();
        }
    }
    return std::nullopt;
}

// What the user reads for a console's refusal: its own message where that is Chinese and
// short; else the sentence for the stable code the authentication library sends beside its
// English words; else the operation's own text with the status. A 429 that names its wait is
// told with it, whatever the words: the wait is what the user needs.
// The console's words go to the debug log.
QString refusalText(const platform::HttpResponse& response, const Json& failure,
                    const QString& fallbackPrefix, const QString& path) {
    QString message;
    if (const auto it = failure.find("message"); it != failure.end() && it->is_string())
        message = platform::fromUtf8(it->get_ref<const std::string&>());
    QString code;
    if (const auto it = failure.find("code"); it != failure.end() && it->is_string())
        code = platform::fromUtf8(it->get_ref<const std::string&>());
    qCInfo(lcNarvex).noquote() << "Console refused" << path << "with" << response.status
                               << (code.isEmpty() ? QStringLiteral("(no code)") : code)
                               << message.left(kMaxLoggedMessage);

    const bool tooMany = response.status == 429;
    const std::optional<qint64> wait = tooMany ? retryAfterSeconds(response) : std::nullopt;
    if (wait)
        return texts::tooManyRequests(wait);
    if (message.size() <= kMaxShownMessage && holdsChinese(message))
        return message;
    if (const auto sentence = texts::refusalForCode(code))
        return *sentence;
    if (tooMany)
        return texts::tooManyRequests(std::nullopt);
    return fallbackPrefix + QString::number(response.status) + QLatin1Char(')');
}
} // namespace

ApiService::ApiService(platform::Integrations& integrations, QObject* parent)
    : QObject(parent), m_integrations(integrations), m_baseUrl(integrations.servers.console) {}

QCoro::Task<> ApiService::init() {
    QPointer<ApiService> self(this);
    m_baseUrl = m_integrations.servers.console;
    const QString stored =
        (co_await m_integrations.keyValueStore().read(QLatin1String(stored::kAuthCookies)))
            .value_or(QString());
    if (!self || stored.isEmpty())
        co_return;
    m_cookies.merge(stored);
    emit cookiesChanged();
}

QCoro::Task<bool> ApiService::hasAuth() {
    const auto token = co_await m_integrations.keyValueStore().read(QLatin1String(stored::kToken));
    co_return token && !token->isEmpty();
}

QCoro::Task<> ApiService::clearAuth() {
    QPointer<ApiService> self(this);
    // Forgotten here only once the store has let them go: a refused sign-out is still signed in.
    const CookieJar held = m_cookies;
    m_cookies.clear();
    try {
        co_await m_integrations.keyValueStore().remove(QLatin1String(stored::kAuthCookies));
        // Gone with its app: the store there now may be another run's.
        if (!self)
            throw platform::ownerGone("console client");
        co_await m_integrations.keyValueStore().remove(QLatin1String(stored::kToken));
    } catch (...) {
        if (self)
            m_cookies = held;
        throw;
    }
}

namespace {
// The origin a browser would send for a page of the console: the library's origin check wants
// one it trusts on every request that carries its cookies.
QByteArray originOf(const QUrl& url) {
    QUrl origin;
    origin.setScheme(url.scheme());
    origin.setHost(url.host());
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    if (url.port() != -1 && url.port() != defaultPort)
        origin.setPort(url.port());
    return origin.toString(QUrl::FullyEncoded).toLatin1();
}

// Its own coroutine, holding copies: the console client may be gone by the answer. Only the
// outcome goes to the log, never a cookie.
QCoro::Task<> signOutOnConsole(QUrl url, platform::HttpHeaders headers) {
    try {
        const platform::HttpResponse response = co_await platform::httpPost(
            url, std::move(headers), std::nullopt, platform::kConsoleJsonLimit);
        if (response.status == 200)
            qCInfo(lcNarvex) << "Console session ended";
        else
            qCInfo(lcNarvex) << "Console did not end the session: status" << response.status;
    } catch (const std::exception& e) {
        qCInfo(lcNarvex) << "Console session not ended:" << e.what();
    }
}
} // namespace

void ApiService::endConsoleSession() {
    if (m_cookies.isEmpty())
        return;
    const QUrl base(m_baseUrl);
    platform::HttpHeaders headers{{"Origin", originOf(base)},
                                  {"Cookie", m_cookies.header().toLatin1()}};
    platform::fireAndForget(signOutOnConsole(QUrl(m_baseUrl + QStringLiteral("/api/auth/sign-out")),
                                             std::move(headers)));
}

QCoro::Task<> ApiService::saveCookies() {
    co_await m_integrations.keyValueStore().write(QLatin1String(stored::kAuthCookies),
                                                  m_cookies.header());
}

QCoro::Task<ApiService::AccountAnswer> ApiService::accountRequest(QString path, Json body,
                                                                  QString fallbackPrefix,
                                                                  TakeCookies takeCookies) {
    QPointer<ApiService> self(this);
    platform::HttpHeaders headers{{"Content-Type", kJsonContentType}};
    const platform::HttpResponse response = co_await platform::httpPost(
        QUrl(m_baseUrl + path), std::move(headers), platform::writeJson(body));
    if (!self)
        throw platform::ownerGone("console client");

    if (response.status == 200) {
        AccountAnswer answer;
        if (takeCookies == TakeCookies::No)
            co_return answer;
        // One jar for the one console: an answer that a redirect brought from elsewhere sets
        // nothing in it, or another origin could choose the session the node is enrolled with.
        if (platform::sameOrigin(response.url, QUrl(m_baseUrl))) {
            answer.setCookies = m_cookies.take(response);
            emit cookiesChanged();
            co_await saveCookies();
            // A sign-in goes on to enrol with this client's cookies: it must still be here.
            if (!self)
                throw platform::ownerGone("console client");
        } else if (!response.headerValues("set-cookie").empty()) {
            qCWarning(lcNarvex) << "Cookies from another origin than the console's ignored";
        }
        answer.body = platform::parseJson(response.text());
        platform::requireObject(answer.body, "console answer");
        co_return answer;
    }

    const QString text = response.text();
    const Json failure = text.isEmpty() ? Json::object() : platform::parseJson(text);
    platform::requireObject(failure, "console failure answer");
    const auto message = failure.find("message");
    if (message != failure.end() && !message->is_null() && !message->is_string())
        throw platform::Failure(platform::FailureKind::AnswerIncomplete,
                                std::string("console failure \"message\" is ") +
                                    message->type_name() + ", not a string");
    throw platform::Failure(platform::FailureKind::ConsoleRefused,
                            refusalText(response, failure, fallbackPrefix, path),
                            "console refused " + path.toStdString() + " with status " +
                                std::to_string(response.status));
}

QCoro::Task<Json> ApiService::signIn(QString email, QString password) {
    Json body = textObject({{"email", email}, {"password", password}});
    AccountAnswer answer =
        co_await accountRequest(QStringLiteral("/api/auth/sign-in/email"), std::move(body),
                                texts::signInFailed(), TakeCookies::Yes);
    co_return std::move(answer.body);
}

QCoro::Task<ApiService::AccountAnswer> ApiService::signUpAnswer(QString email, QString password,
                                                                QString name) {
    return accountRequest(QStringLiteral("/api/auth/sign-up/email"),
                          textObject({{"email", email}, {"password", password}, {"name", name}}),
                          texts::signUpFailed(), TakeCookies::Yes);
}

QCoro::Task<Json> ApiService::signUp(QString email, QString password, QString name) {
    AccountAnswer answer =
        co_await signUpAnswer(std::move(email), std::move(password), std::move(name));
    co_return std::move(answer.body);
}

QCoro::Task<> ApiService::sendEmailOtp(QString email) {
    // Built outside the await: g++ 12 cannot keep a braced list alive across a co_await.
    Json body = textObject({{"email", email}, {"type", QStringLiteral("sign-in")}});
    co_await accountRequest(QStringLiteral("/api/auth/email-otp/send-verification-otp"),
                            std::move(body), texts::sendCodeFailed(), TakeCookies::No);
}

QCoro::Task<Json> ApiService::signInWithOtp(QString email, QString otp) {
    Json body = textObject({{"email", email}, {"otp", otp}});
    AccountAnswer answer =
        co_await accountRequest(QStringLiteral("/api/auth/sign-in/email-otp"), std::move(body),
                                texts::codeSignInFailed(), TakeCookies::Yes);
    co_return std::move(answer.body);
}

QCoro::Task<Json> ApiService::getSiteConfig() {
    const platform::HttpResponse response =
        co_await platform::httpGet(QUrl(m_baseUrl + QStringLiteral("/api/system/config/site")));
    if (response.status != 200)
        co_return Json::object();
    Json config = platform::parseJson(response.text());
    platform::requireObject(config, "site configuration");
    co_return config;
}

QCoro::Task<Json> ApiService::getOrCreateLocalNodeGroup() {
    platform::HttpHeaders headers{{"Content-Type", kJsonContentType}};
    if (!m_cookies.isEmpty())
        headers.emplace_back("Cookie", m_cookies.header().toLatin1());
    const platform::HttpResponse response = co_await platform::httpPost(
        QUrl(m_baseUrl + QStringLiteral("/api/node/group/local")), std::move(headers));
    if (response.status != 200)
        throw platform::Failure(
            platform::FailureKind::ConsoleRefused,
            texts::createNodeGroupFailed() + QString::number(response.status) + QLatin1Char(')'),
            "console refused the node group with status " + std::to_string(response.status));
    Json group = platform::parseJson(response.text());
    platform::requireObject(group, "node group");
    co_return group;
}

QCoro::Task<QString> ApiService::enrol() {
    QPointer<ApiService> self(this);
    const Json group = co_await getOrCreateLocalNodeGroup();
    if (!self)
        throw platform::ownerGone("console client");
    const QString token = platform::requireString(group, kTokenMember);
    co_await m_integrations.keyValueStore().write(QLatin1String(stored::kToken), token);
    co_return token;
}

QCoro::Task<QString> ApiService::loginAndConfigure(QString email, QString password) {
    co_await signIn(std::move(email), std::move(password));
    co_return co_await enrol();
}

QCoro::Task<QString> ApiService::registerAndConfigure(QString email, QString password,
                                                      QString name) {
    QPointer<ApiService> self(this);
    const AccountAnswer answer =
        co_await signUpAnswer(std::move(email), std::move(password), std::move(name));
    if (!self)
        throw platform::ownerGone("console client");
    // A console that requires a verified e-mail address creates the account but starts no
    // session: no cookie, and a null token. An enrolment would only be refused. An answer that
    // set a cookie enrols as usual: the node group judges the cookie, not this member.
    const auto token = answer.body.find(kTokenMember);
    if (!answer.setCookies && (token == answer.body.end() || token->is_null()))
        throw platform::Failure(platform::FailureKind::ConsoleRefused, texts::verifyEmailToSignIn(),
                                "registered without a session: the address awaits verification");
    co_return co_await enrol();
}

QCoro::Task<QString> ApiService::otpLoginAndConfigure(QString email, QString otp) {
    co_await signInWithOtp(std::move(email), std::move(otp));
    co_return co_await enrol();
}

#include "moc_api_service.cpp"
