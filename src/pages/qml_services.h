#pragma once

#include "services/agent_log.h"
#include "services/agent_service.h"
#include "services/api_service.h"
#include "services/update_service.h"

#include <QtQml/qqml.h>

// The services the screens are handed, as QML knows them. The services themselves know no QML:
// the app module declares them here.
struct AgentServiceForQml {
    Q_GADGET
    QML_FOREIGN(AgentService)
    QML_NAMED_ELEMENT(AgentService)
    QML_UNCREATABLE("The app's one AgentService is handed down by the root")
};

struct ApiServiceForQml {
    Q_GADGET
    QML_FOREIGN(ApiService)
    QML_NAMED_ELEMENT(ApiService)
    QML_UNCREATABLE("The app's one ApiService is handed down by the root")
};

struct AgentLogForQml {
    Q_GADGET
    QML_FOREIGN(AgentLog)
    QML_NAMED_ELEMENT(AgentLog)
    QML_UNCREATABLE("The app's one AgentLog is handed down by the root")
};

struct UpdateInfoForQml {
    Q_GADGET
    QML_FOREIGN(UpdateInfo)
    QML_VALUE_TYPE(updateInfo)
};
