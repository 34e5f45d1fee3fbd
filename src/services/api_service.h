#pragma once

#include "platform/http.h"
#include "platform/integrations.h"
#include "platform/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <exception>
#include <string>
#include <utility>
#include <vector>

// A console refusal, with the text to show the user.
class ApiException : public std::exception {
public:
    explicit ApiException(QString message)
        : message(std::move(message)), m_what(this->message.toStdString()) {}
    const char* what() const noexcept override { return m_what.c_str(); }

    QString message;

private:
    std::string m_what;
};

// Cookie name to value in insertion order; setting a present name keeps its place.
class CookieJar {
public:
    // What the jar keeps, as RFC 6265 asks a client to hold at least: a console sets a few
    // session cookies, and every value kept is also searched for in each log line shown (a
    // secret masked), so a hostile answer of thousands must not all stay. Past the count a new
    // cookie is dropped and a known name is still updated; a value past the size is dropped
    // (a known name keeps its value).
    static constexpr size_t kMaxCookies = 50;
    static constexpr qsizetype kMaxCookieSize = 4096;

    void set(const QString& name, const QString& value);
    void clear() { m_cookies.clear(); }
    bool isEmpty() const { return m_cookies.empty(); }
    const std::vector<std::pair<QString, QString>>& entries() const { return m_cookies; }

    // The jar as a Cookie header's text ("a=1; b=2"), which is also how it is stored.
    QString header() const;
    // Merges stored header text into the jar as it is: a later piece with the same name wins,
    // nothing is trimmed, a piece without "=" is dropped.
    void merge(const QString& header);
    // Takes the cookies an answer's Set-Cookie headers set; whether it set any.
    bool take(const platform::HttpResponse& response);

private:
    std::vector<std::pair<QString, QString>> m_cookies;
};

// The app's client of the console server: its sign-in state (cookie jar and node token), the
// account requests and the node enrolment.
class ApiService : public QObject {
    Q_OBJECT

public:
    // The integrations outlive the service.
    explicit ApiService(platform::Integrations& integrations, QObject* parent = nullptr);

    // The console's address, without a trailing "/": the integrations' one, read again by
    // init().
    QString baseUrl() const { return m_baseUrl; }
    const CookieJar& cookies() const { return m_cookies; }

    QCoro::Task<> init();
    QCoro::Task<bool> hasAuth();
    QCoro::Task<> clearAuth();
    // Ends the jar's session on the console too, so that a copy of its cookies signs nobody in
    // once the user has signed out. Sent at once with the cookies as they are now, and not
    // awaited: whatever the console answers (or not), the sign-out goes on, and nothing is
    // shown. Call it before clearAuth() forgets the jar.
    void endConsoleSession();

    QCoro::Task<platform::Json> signIn(QString email, QString password);
    QCoro::Task<platform::Json> signUp(QString email, QString password, QString name);
    QCoro::Task<> sendEmailOtp(QString email);
    QCoro::Task<platform::Json> signInWithOtp(QString email, QString otp);
    QCoro::Task<platform::Json> getSiteConfig();

    QCoro::Task<platform::Json> getOrCreateLocalNodeGroup();
    QCoro::Task<QString> loginAndConfigure(QString email, QString password);
    QCoro::Task<QString> registerAndConfigure(QString email, QString password, QString name);
    QCoro::Task<QString> otpLoginAndConfigure(QString email, QString otp);

    // Splits Set-Cookie text that a client folded into one value back into its lines.
    static std::vector<QString> splitSetCookie(const QString& folded);

signals:
    // The jar took cookies (restored or from an answer).
    void cookiesChanged();

private:
    enum class TakeCookies { No, Yes };
    struct AccountAnswer {
        platform::Json body;
        // The answer set a cookie in the jar.
        bool setCookies = false;
    };
    QCoro::Task<AccountAnswer> accountRequest(QString path, platform::Json body,
                                              QString fallbackPrefix, TakeCookies takeCookies);
    QCoro::Task<AccountAnswer> signUpAnswer(QString email, QString password, QString name);
    QCoro::Task<QString> enrol();
    QCoro::Task<> saveCookies();

    platform::Integrations& m_integrations;
    QString m_baseUrl;
    CookieJar m_cookies;
};
