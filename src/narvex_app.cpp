#include "narvex_app.h"

#include "platform/error_report.h"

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
    platform::fireAndForget(_agentService->_loadConfig());
    _isLoggedIn = true;
    emit stateChanged();
}

void NarvexAppState::onLogout() {
    platform::fireAndForget(_onLogout());
}

QCoro::Task<> NarvexAppState::_onLogout() {
    QPointer<NarvexAppState> self(this);
    if (_agentService->isRunning())
        _agentService->stop();
    co_await _apiService->clearAuth();
    if (!self)
        co_return;
    _isLoggedIn = false;
    emit stateChanged();
}

void NarvexAppState::dispose() {
    if (_disposed)
        return;
    _disposed = true;
    _agentService->dispose();
}
