#include "pages/login_page.h"

#include "pages/logo_images.h"

#include "platform/error_report.h"
#include "platform/failure.h"
#include "platform/http.h"
#include "platform/integrations.h"
#include "services/agent_log.h"
#include "services/keys.h"
#include "services/texts.h"

#include <QUrl>

using platform::Json;

namespace {
constexpr QLatin1String kPasswordTab("password");
constexpr QLatin1String kOtpTab("otp");

// Only web addresses may become a logo: a console must not make the app read local files. Under
// an https console only an https logo: anyone on the path could swap a plain one.
bool isWebAddress(const QString& url, const QString& console) {
    const QString scheme = QUrl(url).scheme().toLower();
    if (QUrl(console).scheme().toLower() == QLatin1String("https"))
        return scheme == QLatin1String("https");
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// A text of the console's as the screen draws it: no secret in it, and no direction control,
// which would turn the text around and the lines after it with it.
QString shownText(QString text) {
    text.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069);
    });
    return LogRedactor::shared().redact(std::move(text));
}

template <typename T> QCoro::Task<> discardResult(QCoro::Task<T> task) {
    co_await std::move(task);
}
} // namespace

LoginPageState::LoginPageState(QObject* parent) : QObject(parent) {
    m_countdownTimer.setInterval(1000);
    connect(&m_countdownTimer, &QTimer::timeout, this, &LoginPageState::tickCountdown);
}

LoginPageState::~LoginPageState() = default;

void LoginPageState::setApiService(ApiService* api) {
    if (m_apiService == api)
        return;
    m_apiService = api;
    emit apiServiceChanged();
}

void LoginPageState::notify(int concerns) {
    if (concerns & Texts)
        emit textsChanged();
    if (concerns & Form)
        emit formChanged();
    if (concerns & Busy)
        emit busyChanged();
    if (concerns & Branding)
        emit brandingChanged();
    if (concerns & Countdown)
        emit countdownChanged();
    if (concerns & (Busy | Countdown))
        emit availabilityChanged();
}

void LoginPageState::setText(QString& field, const QString& text) {
    if (text == field)
        return;
    field = text;
    notify(Texts);
}

void LoginPageState::setEmail(const QString& text) {
    setText(m_email, text);
}

void LoginPageState::setPassword(const QString& text) {
    setText(m_password, text);
}

void LoginPageState::setName(const QString& text) {
    setText(m_name, text);
}

void LoginPageState::setOtp(const QString& text) {
    setText(m_otp, text);
}

std::optional<QString> LoginPageState::configText(const char* key) const {
    if (!m_siteConfig)
        return std::nullopt;
    const auto it = m_siteConfig->find(key);
    if (it == m_siteConfig->end() || !it->is_string())
        return std::nullopt;
    return platform::fromUtf8(it->get_ref<const std::string&>());
}

QString LoginPageState::siteName() const {
    return shownText(configText(site::kName).value_or(QStringLiteral("Narvex")));
}

QString LoginPageState::siteDescription() const {
    return shownText(configText(site::kDescription).value_or(QString()));
}

QString LoginPageState::notice() const {
    return shownText(configText(site::kNotice).value_or(QString()));
}

QString LoginPageState::consoleUrl() const {
    return m_apiService ? m_apiService->baseUrl() : platform::ServerUrls::ofBuild().console;
}

QString LoginPageState::logoUrl() const {
    return configText(site::kLogoUrl).value_or(QString());
}

bool LoginPageState::allowRegister() const {
    if (!m_siteConfig)
        return true;
    const auto it = m_siteConfig->find(site::kAllowRegister);
    if (it == m_siteConfig->end())
        return true;
    if (it->is_boolean())
        return it->get<bool>();
    if (it->is_number_integer())
        return !(it->is_number_unsigned() ? it->get<std::uint64_t>() == 0
                                          : it->get<std::int64_t>() == 0);
    if (it->is_string()) {
        const std::string& text = it->get_ref<const std::string&>();
        return text == "true" || text == "1";
    }
    return true;
}

LoginPageState::Logo LoginPageState::logo() const {
    const QString url = logoUrl();
    if (url.isEmpty() || m_logoFailed || !isWebAddress(url, consoleUrl()))
        return Logo::DefaultIcon;
    // What the logo is, is known from its answer alone: blank until it has come.
    if (m_svgContent)
        return Logo::Svg;
    if (!m_bitmapSource.isEmpty())
        return Logo::NetworkImage;
    return Logo::Blank;
}

void LoginPageState::shown() {
    if (m_shown)
        return;
    m_shown = true;
    platform::fireAndForget(loadSiteConfig());
}

void LoginPageState::selectTab(const QString& tab) {
    if (tab != kPasswordTab && tab != kOtpTab)
        return;
    m_tab = tab;
    m_error.reset();
    notify(Form | Busy);
}

void LoginPageState::toggleMode() {
    if (m_loading)
        return;
    m_isRegister = !m_isRegister;
    m_error.reset();
    notify(Form | Busy);
}

void LoginPageState::submitPassword() {
    platform::fireAndForget(signInWithPassword());
}

void LoginPageState::sendOtp() {
    platform::fireAndForget(requestCode());
}

void LoginPageState::submitOtp() {
    platform::fireAndForget(signInWithCode());
}

QCoro::Task<> LoginPageState::loadSiteConfig() {
    QPointer<LoginPageState> self(this);
    QPointer<ApiService> api = m_apiService;
    if (!api)
        co_return;
    Json config;
    try {
        config = co_await api->getSiteConfig();
    } catch (const std::exception& e) {
        // No branding is no failure: the defaults stand.
        platform::logFailure("Site configuration request", e);
        co_return;
    }
    if (!self)
        co_return;
    setSiteConfig(std::move(config));
    platform::fireAndForget(loadLogo());
}

void LoginPageState::setSiteConfig(platform::Json config) {
    m_siteConfig = std::move(config);
    notify(Branding);
}

// Every logo, SVG or bitmap, comes by the app's own bounded request; its content, not its
// address, says which it is, and an SVG is drawn only by the self-contained renderer.
QCoro::Task<> LoginPageState::loadLogo() {
    QPointer<LoginPageState> self(this);
    const QString url = logoUrl();
    if (url.isEmpty() || !isWebAddress(url, consoleUrl()))
        co_return;
    std::optional<QString> svg;
    QString bitmap;
    try {
        const platform::HttpResponse response =
            co_await platform::httpGet(QUrl(url), {}, platform::kBitmapLogoLimit);
        const auto types = response.headerValues("content-type");
        const QByteArray type = types.empty() ? QByteArray() : types.front();
        if (response.status != 200) {
            // No logo: the default icon stands.
        } else if (LogoImageProvider::looksLikeMarkup(type, response.body)) {
            QString text =
                response.body.size() <= platform::kSvgLogoLimit ? response.text() : QString();
            if (text.contains(QLatin1String("<svg")))
                svg = std::move(text);
        } else {
            bitmap = LogoImageProvider::publish(response.body);
        }
    } catch (const std::exception& e) {
        platform::logFailure("Logo request", e);
    }
    if (!self)
        co_return;
    if (svg)
        m_svgContent = std::move(svg);
    else if (!bitmap.isEmpty())
        m_bitmapSource = bitmap;
    else
        m_logoFailed = true;
    notify(Branding);
}

void LoginPageState::setError(const QString& message) {
    m_error = message;
    notify(Busy);
}

void LoginPageState::startRequest() {
    m_loading = true;
    m_error.reset();
    notify(Busy);
}

QCoro::Task<std::optional<bool>>
LoginPageState::runRequest(std::function<QCoro::Task<>()> request) {
    QPointer<LoginPageState> self(this);
    startRequest();
    std::optional<QString> failure;
    bool passedOver = false;
    try {
        co_await request();
    } catch (const std::exception& e) {
        // A refusal's words are the console's: they pass the one redaction too. A console
        // client that has gone (the app closing) is told to nobody.
        passedOver = platform::logFailure("Sign-in request", e) == platform::FailureKind::OwnerGone;
        if (!passedOver)
            failure = LogRedactor::shared().redact(texts::failure(e));
    }
    if (!self)
        co_return std::nullopt;
    if (passedOver) {
        m_loading = false;
        notify(Busy);
        co_return std::nullopt;
    }
    if (failure) {
        m_error = *failure;
        m_loading = false;
        notify(Busy);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> LoginPageState::signInWithPassword() {
    if (m_loading || !m_apiService)
        co_return;
    const QString email = m_email.trimmed();
    const QString password = m_password.trimmed();
    if (email.isEmpty() || password.isEmpty()) {
        setError(texts::fillAllFields());
        co_return;
    }
    const QString name = m_name.trimmed();
    if (m_isRegister && name.isEmpty()) {
        setError(texts::enterName());
        co_return;
    }
    ApiService* api = m_apiService;
    std::function<QCoro::Task<>()> request;
    if (m_isRegister)
        request = [=] { return discardResult(api->registerAndConfigure(email, password, name)); };
    else
        request = [=] { return discardResult(api->loginAndConfigure(email, password)); };
    co_await signIn(std::move(request));
}

QCoro::Task<> LoginPageState::signIn(std::function<QCoro::Task<>()> request) {
    QPointer<LoginPageState> self(this);
    const std::optional<bool> ok = co_await runRequest(std::move(request));
    if (!ok || !*ok)
        co_return;
    emit loginSuccess();
    // The root replaces this screen on success; it may be gone now.
    if (!self)
        co_return;
    m_loading = false;
    notify(Busy);
}

QCoro::Task<> LoginPageState::requestCode() {
    if (m_loading || !m_apiService)
        co_return;
    const QString email = m_email.trimmed();
    if (email.isEmpty()) {
        setError(texts::enterEmail());
        co_return;
    }
    ApiService* api = m_apiService;
    // Named, not a temporary: g++ 12 mishandles temporaries that live across a co_await.
    std::function<QCoro::Task<>()> request = [=] { return api->sendEmailOtp(email); };
    const std::optional<bool> ok = co_await runRequest(std::move(request));
    if (!ok || !*ok)
        co_return;
    m_otpSent = true;
    m_countdown = kCountdownSeconds;
    m_loading = false;
    startCountdown();
    notify(Busy | Countdown);
    emit codeSent();
}

QCoro::Task<> LoginPageState::signInWithCode() {
    if (m_loading || !m_apiService)
        co_return;
    const QString email = m_email.trimmed();
    const QString code = m_otp.trimmed();
    if (email.isEmpty() || code.isEmpty()) {
        setError(texts::fillEmailAndCode());
        co_return;
    }
    ApiService* api = m_apiService;
    std::function<QCoro::Task<>()> request = [=] {
        return discardResult(api->otpLoginAndConfigure(email, code));
    };
    co_await signIn(std::move(request));
}

void LoginPageState::startCountdown() {
    // At most one countdown: a new one replaces the old.
    m_countdownTimer.start();
}

void LoginPageState::tickCountdown() {
    if (m_countdown <= 1) {
        m_countdownTimer.stop();
        m_countdown = 0;
    } else {
        --m_countdown;
    }
    notify(Countdown);
}

#include "moc_login_page.cpp"
