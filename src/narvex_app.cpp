#include "narvex_app.h"

#include "platform/error_report.h"
#include "platform/http.h"

#include <QNetworkAccessManager>
#include <QPointer>

NarvexAppState::NarvexAppState(QObject* parent) : QObject(parent) {
    _agentService = new AgentService(this);
    _apiService = new ApiService(this);
    // Created with the services, so that it sees every token and cookie of the run.
    _agentLog = new AgentLog(_agentService, _apiService, this);
}

NarvexAppState::~NarvexAppState() {
    dispose();
}

NarvexAppState::Screen NarvexAppState::screen() const {
    if (!_initialized)
        return Screen::Progress;
    return _isLoggedIn ? Screen::Home : Screen::Login;
}

void NarvexAppState::initState() {
    // Started from the event loop so that the progress page is up before any answer can arrive.
    QMetaObject::invokeMethod(
        this, [this] { platform::fireAndForget(_init()); }, Qt::QueuedConnection);
}

QCoro::Task<> NarvexAppState::_init() {
    QPointer<NarvexAppState> self(this);
    bool signedIn = false;
    try {
        co_await _apiService->init();
        if (!self)
            co_return;
        signedIn = co_await _apiService->hasAuth();
    } catch (...) {
        // Never leave the user on a progress page: a failed check falls back to the login screen.
        platform::reportUncaughtError(std::current_exception());
        signedIn = false;
    }
    if (!self)
        co_return;
    _initialized = true;
    _isLoggedIn = signedIn;
    emit stateChanged();
}

void NarvexAppState::onLoginSuccess() {
    // The log screen shows this account nothing of the one before.
    _agentLog->startSession();
    _agentService->holdStarts(false);
    platform::fireAndForget(_agentService->_loadConfig());
    _isLoggedIn = true;
    emit stateChanged();
}

void NarvexAppState::onLogout() {
    if (_signingOut)
        return;
    platform::fireAndForget(_onLogout());
}

QCoro::Task<> NarvexAppState::_onLogout() {
    QPointer<NarvexAppState> self(this);
    if (_agentService->isRunning()) {
        // A stop the core did not confirm leaves the agent running with this account's token:
        // signing out then would leave it running for whoever signs in next.
        const platform::Json answer = _agentService->stop();
        if (!answer.contains("status")) {
            const auto error = answer.find("error");
            if (error != answer.end() && error->is_string())
                emit toast(platform::fromUtf8(error->get_ref<const std::string&>()), true);
            co_return;
        }
    }
    _signingOut = true;
    _agentService->holdStarts(true);
    _agentService->clearToken();
    try {
        co_await _apiService->clearAuth();
    } catch (...) {
        if (self) {
            // Still signed in: starts are allowed again with whatever token the store still has.
            _signingOut = false;
            _agentService->holdStarts(false);
            platform::fireAndForget(_agentService->_loadConfig());
        }
        throw;
    }
    if (!self)
        co_return;
    _signingOut = false;
    _isLoggedIn = false;
    emit stateChanged();
}

void NarvexAppState::dispose() {
    if (_disposed)
        return;
    _disposed = true;
    _agentService->dispose();
}

QNetworkAccessManager* StallLimitedNetworkFactory::create(QObject* parent) {
    auto* manager = new QNetworkAccessManager(parent);
    manager->setTransferTimeout(static_cast<int>(platform::stallLimit().count()));
    return manager;
}
