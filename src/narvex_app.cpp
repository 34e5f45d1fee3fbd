#include "narvex_app.h"

#include "pages/logo_images.h"

#include "platform/error_report.h"
#include "services/texts.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickWindow>

NarvexAppState::NarvexAppState(platform::Integrations& integrations, QObject* parent)
    : QObject(parent) {
    m_agentService = new AgentService(integrations, this);
    m_apiService = new ApiService(integrations, this);
    // Created with the services, so that it sees every token and cookie of the run.
    m_agentLog = new AgentLog(m_agentService, m_apiService, this);
    m_notifier = new Notifier(this);
    // Back from a suspension (iOS stops the app's timers, the core's threads with them): what the
    // home and log screens show is from before it, so the polls run at once rather than a period
    // later.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive)
                        m_agentService->pollNow();
                });
    }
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

namespace {
constexpr int kImageAllocationLimitMb = 32;
} // namespace

std::unique_ptr<QQuickWindow> NarvexAppState::load(QQmlEngine& engine) {
    // The QML module lives at qrc:/Narvex; Qt 6.4 does not look there by itself.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setNetworkAccessManagerFactory(&m_networkFactory);
    engine.addImageProvider(QLatin1String(LogoImageProvider::kProviderId), new LogoImageProvider);
    // The only pictures the app decodes are the console's logos. A small PNG can declare a huge
    // picture, and Qt's PNG reader decodes it whole before scaling it to the drawn size: past
    // this many megabytes a picture is refused and the logo falls back.
    QImageReader::setAllocationLimit(kImageAllocationLimitMb);
    start();
    // A plain engine, not QQmlApplicationEngine: the app has no files to select by platform or
    // locale (no `+ios/` or `+zh_CN/` variants), whose file selector asks the resources for each
    // variant of every file that loads (some 2 M instructions at start), nor translations of
    // Qt's own or a Qt.quit() to connect.
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Narvex/Main.qml")));
    std::unique_ptr<QObject> root(component.createWithInitialProperties(
        {{QStringLiteral("app"), QVariant::fromValue(this)}}));
    if (!qobject_cast<QQuickWindow*>(root.get())) {
        for (const QQmlError& error : component.errors())
            qCCritical(lcNarvex) << "The root view cannot be made:" << error.toString();
        return nullptr;
    }
    return std::unique_ptr<QQuickWindow>(static_cast<QQuickWindow*>(root.release()));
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
    // The log screen shows this account nothing of the one before, not even the lines the core
    // logged after the sign-out (a stop's own last words): they are fetched into the old session.
    m_agentService->fetchLogsNow();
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
        // The user tapped sign-out and must hear why nothing happened: the core's own text when
        // it gave one, else that the agent could not be stopped and the sign-in stands.
        const AgentAnswer answer = m_agentService->stop();
        if (!answer.accepted()) {
            if (answer.outcome == AgentAnswer::Outcome::Unreadable)
                qCWarning(lcNarvex) << "Stop before sign-out failed: the agent core's answer is"
                                    << "unreadable";
            m_notifier->show(answer.coreText.value_or(texts::agentNotStopped()), true);
            co_return;
        }
    }
    // The lines the core logged up to here (the stop's among them) belong to this account.
    m_agentService->fetchLogsNow();
    m_signingOut = true;
    // No start while the store lets go; the configuration keeps its token until the store has
    // really let it go, so that a refused sign-out leaves the agent as it was.
    m_agentService->holdStarts(true);
    // Told before the jar is forgotten, and not waited for.
    m_apiService->endConsoleSession();
    try {
        co_await m_apiService->clearAuth();
    } catch (...) {
        if (self) {
            // Still signed in: starts are allowed again, with the token the store still holds.
            m_signingOut = false;
            m_agentService->holdStarts(false);
            m_notifier->show(texts::signOutFailed(), true);
        }
        throw;
    }
    if (!self)
        co_return;
    m_agentService->clearToken();
    m_signingOut = false;
    m_isLoggedIn = false;
    emit stateChanged();
}

#include "moc_narvex_app.cpp"
#include "moc_qml_services.cpp"
