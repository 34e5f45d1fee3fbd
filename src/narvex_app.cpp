#include "narvex_app.h"

#include "pages/logo_images.h"

#include "platform/error_report.h"
#include "platform/http.h"
#include "services/texts.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QQmlApplicationEngine>

NarvexAppState::NarvexAppState(platform::Integrations& integrations, QObject* parent)
    : QObject(parent) {
    m_agentService = new AgentService(integrations, this);
    m_apiService = new ApiService(integrations, this);
    // Created with the services, so that it sees every token and cookie of the run.
    m_agentLog = new AgentLog(m_agentService, m_apiService, this);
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

bool NarvexAppState::load(QQmlApplicationEngine& engine) {
    // The QML module lives at qrc:/Narvex; Qt 6.4 does not look there by itself.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setNetworkAccessManagerFactory(&m_networkFactory);
    engine.addImageProvider(QLatin1String(LogoImageProvider::kProviderId), new LogoImageProvider);
    // The only pictures the app decodes are the console's logos. A small PNG can declare a huge
    // picture, and Qt's PNG reader decodes it whole before scaling it to the drawn size: past
    // this many megabytes a picture is refused and the logo falls back.
    QImageReader::setAllocationLimit(kImageAllocationLimitMb);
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
        std::optional<QString> refusal;
        try {
            const platform::Json answer = m_agentService->stop();
            if (!answer.contains("status")) {
                refusal = texts::agentNotStopped();
                const auto error = answer.find("error");
                if (error != answer.end() && error->is_string())
                    refusal = LogRedactor::shared().redact(
                        platform::fromUtf8(error->get_ref<const std::string&>()));
            }
        } catch (const std::exception& e) {
            qCWarning(lcNarvex) << "Stop before sign-out failed:" << e.what();
            refusal = texts::agentNotStopped();
        }
        if (refusal) {
            emit toast(*refusal, true);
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
            emit toast(texts::signOutFailed(), true);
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

namespace {
// A manager whose answers end once their Content-Length or their bytes pass a limit: the image
// loader holds a whole answer before it decodes it. The abort waits for the event loop, as the
// reply's own signals are still being delivered.
class SizeLimitedNetworkAccessManager final : public QNetworkAccessManager {
public:
    SizeLimitedNetworkAccessManager(qint64 limit, QObject* parent)
        : QNetworkAccessManager(parent), m_limit(limit) {}

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override {
        QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
        const qint64 limit = m_limit;
        // Its length and then its bytes may each pass the limit: the reply is refused once.
        const auto refuse = [reply, limit, refused = std::make_shared<bool>(false)] {
            if (*refused)
                return;
            *refused = true;
            qCWarning(lcNarvex).noquote()
                << "Image answer refused:" << platform::AnswerTooLargeError(limit).what();
            platform::abortSoon(reply);
        };
        connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit, refuse] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > limit)
                refuse();
        });
        connect(reply, &QNetworkReply::downloadProgress, reply, [limit, refuse](qint64 received) {
            if (received > limit)
                refuse();
        });
        return reply;
    }

private:
    qint64 m_limit;
};
} // namespace

QNetworkAccessManager* StallLimitedNetworkFactory::create(QObject* parent) {
    auto* manager = new SizeLimitedNetworkAccessManager(platform::kBitmapLogoLimit, parent);
    manager->setTransferTimeout(static_cast<int>(platform::stallLimit().count()));
    return manager;
}

#include "moc_narvex_app.cpp"
#include "moc_qml_services.cpp"
