#pragma once

#include "pages/notifier.h"
#include "services/agent_service.h"
#include "services/update_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The settings screen's state: the agent core's version, read from the agent service it is
// handed, and the manual update check.
class ConfigPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        AgentService* agentService READ agentService WRITE setAgentService NOTIFY changed FINAL)
    Q_PROPERTY(QString version READ version NOTIFY changed FINAL)
    Q_PROPERTY(bool checking READ checking NOTIFY changed FINAL)
    Q_PROPERTY(QString website READ website NOTIFY changed FINAL)
    Q_PROPERTY(Notifier* notifier READ notifier WRITE setNotifier NOTIFY changed FINAL)
    // Set once the screen is popped: from then on it shows nothing more, even while it still
    // slides away.
    Q_PROPERTY(bool leaving READ leaving WRITE setLeaving NOTIFY changed FINAL)

public:
    explicit ConfigPageState(QObject* parent = nullptr);

    AgentService* agentService() const { return m_agent; }
    // Reads the core's version from it: "未知" when it gives none.
    void setAgentService(AgentService* service);
    QString version() const { return m_version; }
    bool checking() const { return m_checking; }
    QString website() const;
    bool leaving() const { return m_leaving; }
    void setLeaving(bool leaving);
    Notifier* notifier() const { return m_notifier; }
    void setNotifier(Notifier* notifier);

    Q_INVOKABLE void checkUpdate();
    Q_INVOKABLE void openWebsite();
    Q_INVOKABLE void download(const QString& url);

signals:
    void changed();
    void updateFound(const UpdateInfo& info);

private:
    QCoro::Task<> runUpdateCheck();
    void toast(const QString& text, bool error) {
        if (m_notifier)
            m_notifier->show(text, error);
    }

    QPointer<AgentService> m_agent;
    QString m_version;
    bool m_checking = false;
    bool m_leaving = false;
    QPointer<Notifier> m_notifier;
};
