#pragma once

#include "platform/http.h"
#include "platform/integrations.h"
#include "platform/json.h"
#include "services/cookie_jar.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <exception>
#include <string>
#include <utility>
#include <vector>

// The app's client of the console server: its sign-in state (cookie jar and node token), the
// account requests and the node enrolment. A refusal of the console's is a ConsoleRefused failure
// holding the words the user reads.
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
