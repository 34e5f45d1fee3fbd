#include "narvex_app.h"

#include "platform/error_report.h"
#include "platform/http.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QQmlApplicationEngine>

NarvexAppState::NarvexAppState(QObject* parent) : QObject(parent) {
    m_agentService = new AgentService(this);
    m_apiService = new ApiService(this);
    // Created with the services, so that it sees every token and cookie of the run.
    m_agentLog = new AgentLog(m_agentService, m_apiService, this);
}

NarvexAppState::~NarvexAppState() = default;

NarvexAppState::Screen NarvexAppState::screen() const {
    if (!m_initialized)
        return Screen::Progress;
    return m_isLoggedIn ? Screen::Home : Screen::Login;
}

bool NarvexAppState::fullScreen() {
#ifdef Q_OS_IOS
    return true;
#else
    return false;
#endif
}

// Chosen here rather than in Main.qml: the first lookup of an enum of the Qt namespace in a
// binding Qt 6.4 cannot compile ahead of time builds a table of all of its enums, some 6 million
// instructions (about 2 ms) before the first frame.
Qt::WindowFlags NarvexAppState::windowFlags() {
    return fullScreen() ? Qt::Window | Qt::MaximizeUsingFullscreenGeometryHint : Qt::Window;
}

bool NarvexAppState::load(QQmlApplicationEngine& engine) {
    // The QML module lives at qrc:/Narvex; Qt 6.4 does not look there by itself.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setNetworkAccessManagerFactory(&m_networkFactory);
    engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(this)}});
    start();
    engine.load(QUrl(QStringLiteral("qrc:/Narvex/Main.qml")));
    return !engine.rootObjects().isEmpty();
}

void NarvexAppState::start() {
    // Started from the event loop so that the progress page is up before any answer can arrive.
    QMetaObject::invokeMethod(
        this, [this] { platform::fireAndForget(checkSignIn()); }, Qt::QueuedConnection);
}

QCoro::Task<> NarvexAppState::checkSignIn() {
    QPointer<NarvexAppState> self(this);
    bool signedIn = false;
    try {
        co_await m_apiService->init();
        if (!self)
            co_return;
        signedIn = co_await m_apiService->hasAuth();
    } catch (...) {
        // Never leave the user on a progress page: a failed check falls back to the login screen.
        platform::reportUncaughtError(std::current_exception());
        signedIn = false;
    }
    if (!self)
        co_return;
    m_initialized = true;
    m_isLoggedIn = signedIn;
    emit stateChanged();
}

void NarvexAppState::completeSignIn() {
    // The log screen shows this account nothing of the one before.
    m_agentLog->startSession();
    m_agentService->holdStarts(false);
    platform::fireAndForget(m_agentService->reloadConfig());
    m_isLoggedIn = true;
    emit stateChanged();
}

void NarvexAppState::signOut() {
    if (m_signingOut)
        return;
    platform::fireAndForget(clearSignIn());
}

QCoro::Task<> NarvexAppState::clearSignIn() {
    QPointer<NarvexAppState> self(this);
    if (m_agentService->isRunning()) {
        // A stop the core did not confirm leaves the agent running with this account's token:
        // signing out then would leave it running for whoever signs in next.
        const platform::Json answer = m_agentService->stop();
        if (!answer.contains("status")) {
            const auto error = answer.find("error");
            if (error != answer.end() && error->is_string())
                emit toast(platform::fromUtf8(error->get_ref<const std::string&>()), true);
            co_return;
        }
    }
    m_signingOut = true;
    m_agentService->holdStarts(true);
    m_agentService->clearToken();
    try {
        co_await m_apiService->clearAuth();
    } catch (...) {
        if (self) {
            // Still signed in: starts are allowed again with whatever token the store still has.
            m_signingOut = false;
            m_agentService->holdStarts(false);
            platform::fireAndForget(m_agentService->reloadConfig());
        }
        throw;
    }
    if (!self)
        co_return;
    m_signingOut = false;
    m_isLoggedIn = false;
    emit stateChanged();
}

QNetworkAccessManager* StallLimitedNetworkFactory::create(QObject* parent) {
    auto* manager = new QNetworkAccessManager(parent);
    manager->setTransferTimeout(static_cast<int>(platform::stallLimit().count()));
    return manager;
}

#include "moc_narvex_app.cpp"
#include "moc_qml_services.cpp"
