#pragma once

#include "services/agent_log.h"
#include "services/agent_service.h"
#include "services/api_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlNetworkAccessManagerFactory>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

// The root of the app: owns the two long-lived services (and the agent's log as screens see it),
// decides which of the progress page, the login screen and the home screen is the base screen, and
// carries out sign-in and sign-out.
class NarvexAppState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(AgentService* agentService READ agentService CONSTANT)
    Q_PROPERTY(ApiService* apiService READ apiService CONSTANT)
    Q_PROPERTY(AgentLog* agentLog READ agentLog CONSTANT)
    Q_PROPERTY(bool initialized READ initialized NOTIFY stateChanged)
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY stateChanged)
    Q_PROPERTY(Screen screen READ screen NOTIFY stateChanged)

public:
    enum class Screen { Progress, Login, Home };
    Q_ENUM(Screen)

    explicit NarvexAppState(QObject* parent = nullptr);
    ~NarvexAppState() override;

    AgentService* agentService() const { return _agentService; }
    ApiService* apiService() const { return _apiService; }
    AgentLog* agentLog() const { return _agentLog; }
    bool initialized() const { return _initialized; }
    bool isLoggedIn() const { return _isLoggedIn; }
    Screen screen() const;

    // Starts the start-up check without waiting for it.
    Q_INVOKABLE void initState();
    // The login screen's success action.
    Q_INVOKABLE void onLoginSuccess();
    // The home screen's sign-out action; the caller does not wait.
    Q_INVOKABLE void onLogout();

    QCoro::Task<> _init();
    QCoro::Task<> _onLogout();
    void dispose();

    void classBegin() override {}
    void componentComplete() override { initState(); }

signals:
    void stateChanged();
    // A message for the user that no screen of its own shows (a refused sign-out).
    void toast(const QString& text, bool error);

private:
    bool _initialized = false;
    bool _isLoggedIn = false;
    AgentService* _agentService = nullptr;
    ApiService* _apiService = nullptr;
    AgentLog* _agentLog = nullptr;
    bool _disposed = false;
    bool _signingOut = false;
};

// The views' own requests (a bitmap logo) give up after the same stall limit as the app's.
class StallLimitedNetworkFactory : public QQmlNetworkAccessManagerFactory {
public:
    QNetworkAccessManager* create(QObject* parent) override;
};
