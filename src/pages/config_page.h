#pragma once

#include "services/agent_service.h"
#include "services/update_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The settings screen's state: the agent core's version, read when the screen is given the agent
// service, and the manual update check.
class ConfigPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AgentService* agentService READ agentService WRITE setAgentService NOTIFY changed)
    Q_PROPERTY(QString version READ version NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(QString website READ website NOTIFY changed)
    // Set once the screen is popped: from then on it shows nothing more, even while it still
    // slides away.
    Q_PROPERTY(bool leaving READ leaving WRITE setLeaving NOTIFY changed)

public:
    explicit ConfigPageState(QObject* parent = nullptr);

    AgentService* agentService() const { return m_agent; }
    void setAgentService(AgentService* service);
    QString version() const { return m_version; }
    bool checking() const { return m_checking; }
    QString website() const;
    bool leaving() const { return m_leaving; }
    void setLeaving(bool leaving);

    Q_INVOKABLE void checkUpdate();
    Q_INVOKABLE void openWebsite();
    Q_INVOKABLE void download(const QString& url);

signals:
    void changed();
    void toast(const QString& text, bool error);
    void updateFound(const UpdateInfo& info);

private:
    QCoro::Task<> runUpdateCheck();

    QPointer<AgentService> m_agent;
    QString m_version;
    bool m_versionKnown = false;
    bool m_checking = false;
    bool m_leaving = false;
};
