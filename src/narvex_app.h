#pragma once

#include "services/agent_log.h"
#include "services/agent_service.h"
#include "services/api_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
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

    AgentService* agentService() const { return m_agentService; }
    ApiService* apiService() const { return m_apiService; }
    AgentLog* agentLog() const { return m_agentLog; }
    bool initialized() const { return m_initialized; }
    bool isLoggedIn() const { return m_isLoggedIn; }
    Screen screen() const;

    // Starts the start-up check without waiting for it.
    Q_INVOKABLE void initState();
    // The login screen's success action.
    Q_INVOKABLE void onLoginSuccess();
    // The home screen's sign-out action; the caller does not wait.
    Q_INVOKABLE void onLogout();

    QCoro::Task<> _init();
    QCoro::Task<> _onLogout();

    void classBegin() override {}
    void componentComplete() override { initState(); }

signals:
    void stateChanged();

private:
    bool m_initialized = false;
    bool m_isLoggedIn = false;
    AgentService* m_agentService = nullptr;
    ApiService* m_apiService = nullptr;
    AgentLog* m_agentLog = nullptr;
};
