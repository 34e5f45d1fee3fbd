#include "services/api_service.h"

#include "platform/build_settings.h"
#include "platform/error_report.h"
#include "platform/failure.h"
#include "platform/integrations.h"
#include "services/keys.h"
#include "services/texts.h"

#include <QPointer>
#include <stdexcept>

using platform::Json;

namespace {
// The node group answer's member that carries the node token.
constexpr auto kTokenMember = "token";
constexpr auto kJsonContentType = "application/json";

bool isTokenChar(QChar c) {
    if (c.unicode() > 127)
        return false;
    const char ch = char(c.unicode());
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           QByteArrayView("!#$%&'*+-.^_|~`").contains(ch);
}

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString trimBlanksRight(QString text) {
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// Account bodies: every member a text, in the order given.
Json textObject(std::initializer_list<std::pair<const char*, QString>> members) {
    Json body = Json::object();
    for (const auto& [key, value] : members)
        body[key] = platform::toUtf8(value);
    return body;
}
} // namespace

void CookieJar::set(const QString& name, const QString& value) {
    if (name.size() + value.size() > kMaxCookieSize)
        return;
    // At most kMaxCookies to look through, however many lines an answer has.
    for (auto& entry : m_cookies) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    if (m_cookies.size() >= kMaxCookies)
        return;
    m_cookies.emplace_back(name, value);
}

ApiService::ApiService(QObject* parent)
    : QObject(parent), m_baseUrl(platform::consoleServerUrl()) {}

QCoro::Task<> ApiService::init() {
    QPointer<ApiService> self(this);
    m_baseUrl = platform::consoleServerUrl();
    const QString stored =
        (co_await platform::keyValueStore().read(QLatin1String(stored::kAuthCookies)))
            .value_or(QString());
    if (!self || stored.isEmpty())
        co_return;
    m_cookies.merge(stored);
    emit cookiesChanged();
}

void CookieJar::merge(const QString& header) {
    if (header.isEmpty())
        return;
    for (const QString& piece : header.split(QStringLiteral("; "))) {
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        set(piece.left(eq), piece.mid(eq + 1));
    }
}

QCoro::Task<bool> ApiService::hasAuth() {
    const auto token = co_await platform::keyValueStore().read(QLatin1String(stored::kToken));
    co_return token && !token->isEmpty();
}

QCoro::Task<> ApiService::clearAuth() {
    QPointer<ApiService> self(this);
    // Forgotten here only once the store has let them go: a refused sign-out is still signed in.
    const CookieJar held = m_cookies;
    m_cookies.clear();
    try {
        co_await platform::keyValueStore().remove(QLatin1String(stored::kAuthCookies));
        // Gone with its app: the store there now may be another run's.
        if (!self)
            throw std::runtime_error("console client is gone");
        co_await platform::keyValueStore().remove(QLatin1String(stored::kToken));
    } catch (...) {
        if (self)
            m_cookies = held;
        throw;
    }
}

QString CookieJar::header() const {
    QStringList pairs;
    for (const auto& [name, value] : m_cookies)
        pairs.append(name + QLatin1Char('=') + value);
    return pairs.join(QStringLiteral("; "));
}

QCoro::Task<> ApiService::saveCookies() {
    co_await platform::keyValueStore().write(QLatin1String(stored::kAuthCookies),
                                             m_cookies.header());
}

std::vector<QString> ApiService::splitSetCookie(const QString& folded) {
    std::vector<QString> lines;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < folded.size(); ++i) {
        if (folded[i] != QLatin1Char(','))
            continue;
        // A new line starts only where a cookie name and "=" follow; the comma of a date does not.
        qsizetype next = i + 1;
        while (next < folded.size() && isBlank(folded[next]))
            ++next;
        qsizetype nameEnd = next;
        while (nameEnd < folded.size() && isTokenChar(folded[nameEnd]))
            ++nameEnd;
        if (nameEnd == next || nameEnd >= folded.size() || folded[nameEnd] != QLatin1Char('='))
            continue;
        lines.push_back(trimBlanksRight(folded.mid(lineStart, i - lineStart)));
        lineStart = next;
        i = next - 1;
    }
    lines.push_back(folded.mid(lineStart));
    return lines;
}

void CookieJar::take(const platform::HttpResponse& response) {
    for (const QByteArray& value : response.headerValues("set-cookie")) {
        for (const QString& line : ApiService::splitSetCookie(QString::fromLatin1(value))) {
            const QString pair = line.left(line.indexOf(QLatin1Char(';')));
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            if (eq <= 0)
                continue;
            set(pair.left(eq), pair.mid(eq + 1));
        }
    }
}

QCoro::Task<Json> ApiService::accountRequest(QString path, Json body, QString fallbackPrefix,
                                             TakeCookies takeCookies) {
    QPointer<ApiService> self(this);
    platform::HttpHeaders headers{{"Content-Type", kJsonContentType}};
    const platform::HttpResponse response = co_await platform::httpPost(
        QUrl(m_baseUrl + path), std::move(headers), platform::writeJson(body));
    if (!self)
        throw std::runtime_error("console client is gone");

    if (response.status == 200) {
        if (takeCookies == TakeCookies::No)
            co_return Json::object();
        // One jar for the one console: an answer that a redirect brought from elsewhere sets
        // nothing in it, or another origin could choose the session the node is enrolled with.
        if (platform::sameOrigin(response.url, QUrl(m_baseUrl))) {
            m_cookies.take(response);
            emit cookiesChanged();
            co_await saveCookies();
            // A sign-in goes on to enrol with this client's cookies: it must still be here.
            if (!self)
                throw std::runtime_error("console client is gone");
        } else if (!response.headerValues("set-cookie").empty()) {
            qCWarning(lcNarvex) << "Cookies from another origin than the console's ignored";
        }
        Json answer = platform::parseJson(response.text());
        platform::requireObject(answer, "console answer");
        co_return answer;
    }

    const QString text = response.text();
    const Json failure = text.isEmpty() ? Json::object() : platform::parseJson(text);
    platform::requireObject(failure, "console failure answer");
    const auto message = failure.find("message");
    if (message == failure.end() || message->is_null())
        throw ApiException(fallbackPrefix + QString::number(response.status) + QLatin1Char(')'));
    if (!message->is_string())
        throw platform::Failure(platform::FailureKind::AnswerIncomplete,
                                std::string("console failure \"message\" is ") +
                                    message->type_name() + ", not a string");
    throw ApiException(platform::fromUtf8(message->get_ref<const std::string&>()));
}

QCoro::Task<Json> ApiService::signIn(QString email, QString password) {
    return accountRequest(QStringLiteral("/api/auth/sign-in/email"),
                          textObject({{"email", email}, {"password", password}}),
                          texts::signInFailed(), TakeCookies::Yes);
}

QCoro::Task<Json> ApiService::signUp(QString email, QString password, QString name) {
    return accountRequest(QStringLiteral("/api/auth/sign-up/email"),
                          textObject({{"email", email}, {"password", password}, {"name", name}}),
                          texts::signUpFailed(), TakeCookies::Yes);
}

QCoro::Task<> ApiService::sendEmailOtp(QString email) {
    // Built outside the await: g++ 12 cannot keep a braced list alive across a co_await.
    Json body = textObject({{"email", email}, {"type", QStringLiteral("sign-in")}});
    co_await accountRequest(QStringLiteral("/api/auth/email-otp/send-verification-otp"),
                            std::move(body), texts::sendCodeFailed(), TakeCookies::No);
}

QCoro::Task<Json> ApiService::signInWithOtp(QString email, QString otp) {
    return accountRequest(QStringLiteral("/api/auth/sign-in/email-otp"),
                          textObject({{"email", email}, {"otp", otp}}), texts::codeSignInFailed(),
                          TakeCookies::Yes);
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
        throw ApiException(texts::createNodeGroupFailed() + QString::number(response.status) +
                           QLatin1Char(')'));
    Json group = platform::parseJson(response.text());
    platform::requireObject(group, "node group");
    co_return group;
}

QCoro::Task<QString> ApiService::enrol() {
    QPointer<ApiService> self(this);
    const Json group = co_await getOrCreateLocalNodeGroup();
    if (!self)
        throw std::runtime_error("console client is gone");
    const QString token = platform::requireString(group, kTokenMember);
    co_await platform::keyValueStore().write(QLatin1String(stored::kToken), token);
    co_return token;
}

QCoro::Task<QString> ApiService::loginAndConfigure(QString email, QString password) {
    co_await signIn(std::move(email), std::move(password));
    co_return co_await enrol();
}

QCoro::Task<QString> ApiService::registerAndConfigure(QString email, QString password,
                                                      QString name) {
    co_await signUp(std::move(email), std::move(password), std::move(name));
    co_return co_await enrol();
}

QCoro::Task<QString> ApiService::otpLoginAndConfigure(QString email, QString otp) {
    co_await signInWithOtp(std::move(email), std::move(otp));
    co_return co_await enrol();
}

#include "moc_api_service.cpp"
