#pragma once

#include "platform/http.h"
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
    void set(const QString& name, const QString& value);
    void clear() { m_cookies.clear(); }
    bool isEmpty() const { return m_cookies.empty(); }
    const std::vector<std::pair<QString, QString>>& entries() const { return m_cookies; }

private:
    std::vector<std::pair<QString, QString>> m_cookies;
};

// The app's client of the console server: its sign-in state (cookie jar and node token), the
// account requests and the node enrolment.
class ApiService : public QObject {
    Q_OBJECT

public:
    explicit ApiService(QObject* parent = nullptr);

    static QCoro::Task<QString> getServerUrl();
    QCoro::Task<> init();
    QCoro::Task<bool> hasAuth();
    QCoro::Task<> clearAuth();

    QCoro::Task<platform::Json> signIn(QString email, QString password);
    QCoro::Task<platform::Json> signUp(QString email, QString password, QString name);
    QCoro::Task<> sendEmailOtp(QString email);
    QCoro::Task<platform::Json> signInWithOtp(QString email, QString otp);
    QCoro::Task<platform::Json> getSiteConfig();

    QCoro::Task<platform::Json> getOrCreateLocalNodeGroup();
    QCoro::Task<QString> loginAndConfigure(QString email, QString password);
    QCoro::Task<QString> registerAndConfigure(QString email, QString password, QString name);
    QCoro::Task<QString> otpLoginAndConfigure(QString email, QString otp);

    QString _cookieHeader() const;
    void _restoreCookies(const QString& stored);
    QCoro::Task<> _saveCookies();
    void _extractCookies(const platform::HttpResponse& response);
    const CookieJar& cookies() const { return m_cookies; }

    // Splits Set-Cookie text that a client folded into one value back into its lines.
    static std::vector<QString> splitSetCookie(const QString& folded);

    QString baseUrl;

signals:
    // The jar took cookies (restored or from an answer).
    void cookiesChanged();

private:
    enum class TakeCookies { No, Yes };
    QCoro::Task<platform::Json> _accountRequest(QString path, platform::Json body,
                                                QString fallbackPrefix, TakeCookies takeCookies);
    QCoro::Task<QString> _enrol();

    CookieJar m_cookies;
};
