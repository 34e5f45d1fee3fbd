#pragma once

#include "pages/notifier.h"
#include "services/agent_service.h"
#include "services/update_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The home screen's state. It keeps no copy of the agent's state: it reads the service and
// tells the view to redraw on every change the service reports.
class HomePageState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(
        AgentService* agentService READ agentService WRITE setAgentService NOTIFY changed FINAL)
    Q_PROPERTY(Notifier* notifier READ notifier WRITE setNotifier NOTIFY changed FINAL)
    Q_PROPERTY(Status status READ status NOTIFY changed FINAL)
    // Set once the screen is replaced: from then on it shows nothing more.
    Q_PROPERTY(bool leaving READ leaving WRITE setLeaving NOTIFY changed FINAL)
    Q_PROPERTY(bool spinning READ spinning NOTIFY changed FINAL)
    Q_PROPERTY(bool running READ running NOTIFY changed FINAL)
    Q_PROPERTY(QString server READ server NOTIFY changed FINAL)
    Q_PROPERTY(QStringList addresses READ addresses NOTIFY changed FINAL)

public:
    bool leaving() const { return m_leaving; }
    void setLeaving(bool leaving);
    enum class Status { Stopped, Connecting, Connected };
    Q_ENUM(Status)

    explicit HomePageState(QObject* parent = nullptr);
    ~HomePageState() override;

    AgentService* agentService() const { return m_agent; }
    void setAgentService(AgentService* service);
    Notifier* notifier() const { return m_notifier; }
    void setNotifier(Notifier* notifier);

    Status status() const;
    bool spinning() const { return m_spinning; }
    bool running() const { return m_agent && m_agent->isRunning(); }
    QString server() const { return m_agent ? m_agent->config().server : QString(); }
    QStringList addresses() const { return m_agent ? m_agent->config().connectIp : QStringList(); }

    Q_INVOKABLE void toggleAgent();
    Q_INVOKABLE void copyAddress(const QString& address);
    Q_INVOKABLE void download(const QString& url);

    void classBegin() override {}
    // Listens to the agent and starts the silent update check, once the view is set up.
    void componentComplete() override;

signals:
    void changed();
    void openConfig();
    void updateFound(const UpdateInfo& info);

private:
    QCoro::Task<> startOrStopAgent();
    QCoro::Task<> checkUpdate();
    void agentChanged();
    void toast(const QString& text, bool error) {
        if (m_notifier)
            m_notifier->show(text, error);
    }
    void showToast(const QString& message) { toast(message, true); }
    // Tells the user what the core's answer to a tap means, if anything.
    void tell(const AgentAnswer& answer);

    QPointer<AgentService> m_agent;
    QPointer<Notifier> m_notifier;
    bool m_spinning = false; // the connecting icon's animation runs
    bool m_complete = false;
    bool m_leaving = false;
    bool m_starting = false; // a start waits for the configuration or the core
};
