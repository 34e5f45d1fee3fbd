#pragma once

#include "pages/notifier.h"
#include "platform/network_policy.h"
#include "services/agent_log.h"
#include "services/agent_service.h"
#include "services/api_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QQmlEngine;
class QQuickWindow;

// The composition root: the one owner of the app's long-lived services (the agent service, the
// console client, and the agent's log as screens see it), made with it and gone with it. It loads
// the root view and hands it the services, decides which of the progress page, the login screen
// and the home screen is the base screen, and carries out sign-in and sign-out. main() makes the
// one instance with the platform integrations it made; tests make their own of both.
class NarvexAppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The app's root state is made by main() and handed to the root view")
    Q_PROPERTY(AgentService* agentService READ agentService CONSTANT FINAL)
    Q_PROPERTY(ApiService* apiService READ apiService CONSTANT FINAL)
    Q_PROPERTY(AgentLog* agentLog READ agentLog CONSTANT FINAL)
    Q_PROPERTY(Notifier* notifier READ notifier CONSTANT FINAL)
    Q_PROPERTY(bool initialized READ initialized NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY stateChanged FINAL)
    Q_PROPERTY(Screen screen READ screen NOTIFY stateChanged FINAL)
    // On a phone the root window covers the whole screen, status bar and home indicator
    // included, and the kit keeps controls inside the safe area (docs/ios.md); a desktop keeps a
    // plain phone-sized window.
    Q_PROPERTY(bool fullScreen READ fullScreen CONSTANT FINAL)
    Q_PROPERTY(Qt::WindowFlags windowFlags READ windowFlags CONSTANT FINAL)

public:
    enum class Screen { Progress, Login, Home };
    Q_ENUM(Screen)

    // Hands the integrations, which outlive it, to the services; throws when the agent core is
    // incomplete.
    explicit NarvexAppState(platform::Integrations& integrations, QObject* parent = nullptr);
    ~NarvexAppState() override;

    AgentService* agentService() const { return m_agentService; }
    ApiService* apiService() const { return m_apiService; }
    AgentLog* agentLog() const { return m_agentLog; }
    // The toasts of every screen, and the root's own (a refused sign-out).
    Notifier* notifier() const { return m_notifier; }
    bool initialized() const { return m_initialized; }
    bool isLoggedIn() const { return m_isLoggedIn; }
    Screen screen() const;
    static bool fullScreen();
    static Qt::WindowFlags windowFlags();

    // Starts the start-up check and loads the root view (Main.qml) on `engine`, handing it this
    // state: the root window, or null when the view cannot be made (the errors are logged). The
    // window goes before the engine, and the engine before this state.
    std::unique_ptr<QQuickWindow> load(QQmlEngine& engine);
    // Starts the start-up check from the event loop, without waiting for it.
    void start();

public slots:
    // The login screen's success action: the agent's configuration is read anew.
    void completeSignIn();
    // The home screen's sign-out action; the caller does not wait.
    void signOut();

signals:
    void stateChanged();

private:
    QCoro::Task<> checkSignIn();
    QCoro::Task<> clearSignIn();

    bool m_initialized = false;
    bool m_isLoggedIn = false;
    AgentService* m_agentService = nullptr;
    ApiService* m_apiService = nullptr;
    AgentLog* m_agentLog = nullptr;
    Notifier* m_notifier = nullptr;
    bool m_signingOut = false;
    platform::StallLimitedNetworkFactory m_networkFactory;
};
