#include "pages/login_page.h"

#include "platform/error_report.h"
#include "platform/http.h"
#include "services/keys.h"

#include <QUrl>

using platform::Json;

namespace {
const QString kPasswordTab = QStringLiteral("password");
const QString kOtpTab = QStringLiteral("otp");

// Only web addresses may become a logo: a console must not make the app read local files.
bool isWebAddress(const QString& url) {
    const QString scheme = QUrl(url).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

template <typename T> QCoro::Task<> discardResult(QCoro::Task<T> task) {
    co_await std::move(task);
}
} // namespace

LoginPageState::LoginPageState(QObject* parent) : QObject(parent) {}

LoginPageState::~LoginPageState() = default;

void LoginPageState::setApiService(ApiService* api) {
    if (_apiService == api)
        return;
    _apiService = api;
    emit apiServiceChanged();
}

void LoginPageState::_notify(int concerns) {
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
    if (concerns & (Form | Branding))
        emit subtitleChanged();
    if (concerns & (Busy | Countdown))
        emit availabilityChanged();
}

void LoginPageState::_setText(QString& field, const QString& text) {
    if (text == field)
        return;
    field = text;
    _notify(Texts);
}

void LoginPageState::setEmail(const QString& text) {
    _setText(_emailController, text);
}

void LoginPageState::setPassword(const QString& text) {
    _setText(_passwordController, text);
}

void LoginPageState::setName(const QString& text) {
    _setText(_nameController, text);
}

void LoginPageState::setOtp(const QString& text) {
    _setText(_otpController, text);
}

std::optional<QString> LoginPageState::_configText(const char* key) const {
    if (!_siteConfig)
        return std::nullopt;
    const auto it = _siteConfig->find(key);
    if (it == _siteConfig->end() || !it->is_string())
        return std::nullopt;
    return platform::fromUtf8(it->get_ref<const std::string&>());
}

QString LoginPageState::siteName() const {
    return _configText(site::name).value_or(QStringLiteral("Narvex"));
}

QString LoginPageState::siteDescription() const {
    return _configText(site::description).value_or(QString());
}

QString LoginPageState::notice() const {
    return _configText(site::notice).value_or(QString());
}

QString LoginPageState::logoUrl() const {
    return _configText(site::logoUrl).value_or(QString());
}

bool LoginPageState::allowRegister() const {
    if (!_siteConfig)
        return true;
    const auto it = _siteConfig->find(site::allowRegister);
    if (it == _siteConfig->end())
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

QString LoginPageState::subtitle() const {
    QString description = siteDescription(); // not const: returned by move
    if (!description.isEmpty())
        return description;
    if (_tab == kOtpTab)
        return QStringLiteral("验证码登录");
    return _isRegister ? QStringLiteral("创建账户") : QStringLiteral("登录以继续");
}

LoginPageState::Logo LoginPageState::logo() const {
    const QString url = logoUrl();
    if (url.isEmpty() || _logoFailed || !isWebAddress(url))
        return Logo::DefaultIcon;
    if (url.endsWith(QLatin1String(".svg")))
        return _svgContent ? Logo::Svg : Logo::Blank;
    return Logo::NetworkImage;
}

QString LoginPageState::submitLabel() const {
    return _isRegister ? QStringLiteral("注册") : QStringLiteral("登录");
}

QString LoginPageState::toggleLabel() const {
    return _isRegister ? QStringLiteral("已有账户？去登录") : QStringLiteral("没有账户？去注册");
}

QString LoginPageState::sendLabel() const {
    return _countdown > 0 ? QString::number(_countdown) + QLatin1Char('s') : QStringLiteral("发送");
}

void LoginPageState::shown() {
    if (_shown)
        return;
    _shown = true;
    platform::fireAndForget(_loadSiteConfig());
}

void LoginPageState::selectTab(const QString& tab) {
    if (tab != kPasswordTab && tab != kOtpTab)
        return;
    _tab = tab;
    _error.reset();
    _notify(Form | Busy);
}

void LoginPageState::toggleMode() {
    if (_loading)
        return;
    _isRegister = !_isRegister;
    _error.reset();
    _notify(Form | Busy);
}

void LoginPageState::submitPassword() {
    platform::fireAndForget(_submitPassword());
}

void LoginPageState::sendOtp() {
    platform::fireAndForget(_sendOtp());
}

void LoginPageState::submitOtp() {
    platform::fireAndForget(_submitOtp());
}

QCoro::Task<> LoginPageState::_loadSiteConfig() {
    QPointer<LoginPageState> self(this);
    QPointer<ApiService> api = _apiService;
    if (!api)
        co_return;
    Json config;
    try {
        config = co_await api->getSiteConfig();
    } catch (const std::exception&) {
        // No branding is no failure: the defaults stand.
        co_return;
    }
    if (!self)
        co_return;
    _setSiteConfig(std::move(config));
    platform::fireAndForget(_loadLogo());
}

void LoginPageState::_setSiteConfig(platform::Json config) {
    _siteConfig = std::move(config);
    _notify(Branding);
}

QCoro::Task<> LoginPageState::_loadLogo() {
    QPointer<LoginPageState> self(this);
    const QString url = logoUrl();
    if (url.isEmpty() || !url.endsWith(QLatin1String(".svg")) || !isWebAddress(url))
        co_return;
    std::optional<QString> svg;
    try {
        const platform::HttpResponse response = co_await platform::httpGet(QUrl(url));
        if (response.status == 200) {
            QString text = response.text();
            if (text.contains(QLatin1String("<svg")))
                svg = std::move(text);
        }
    } catch (const std::exception&) {
        svg.reset();
    }
    if (!self)
        co_return;
    if (svg)
        _svgContent = std::move(svg);
    else
        _logoFailed = true;
    _notify(Branding);
}

void LoginPageState::_setError(const QString& message) {
    _error = message;
    _notify(Busy);
}

void LoginPageState::_startRequest() {
    _loading = true;
    _error.reset();
    _notify(Busy);
}

QCoro::Task<std::optional<bool>> LoginPageState::_request(std::function<QCoro::Task<>()> request) {
    QPointer<LoginPageState> self(this);
    _startRequest();
    std::optional<QString> failure;
    try {
        co_await request();
    } catch (const ApiException& e) {
        failure = e.message;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return std::nullopt;
    if (failure) {
        _error = *failure;
        _loading = false;
        _notify(Busy);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> LoginPageState::_submitPassword() {
    if (_loading || !_apiService)
        co_return;
    const QString email = _emailController.trimmed();
    const QString password = _passwordController.trimmed();
    if (email.isEmpty() || password.isEmpty()) {
        _setError(QStringLiteral("请填写所有必填项"));
        co_return;
    }
    const QString name = _nameController.trimmed();
    if (_isRegister && name.isEmpty()) {
        _setError(QStringLiteral("请输入姓名"));
        co_return;
    }
    ApiService* api = _apiService;
    std::function<QCoro::Task<>()> request;
    if (_isRegister)
        request = [=] { return discardResult(api->registerAndConfigure(email, password, name)); };
    else
        request = [=] { return discardResult(api->loginAndConfigure(email, password)); };
    co_await _signIn(std::move(request));
}

QCoro::Task<> LoginPageState::_signIn(std::function<QCoro::Task<>()> request) {
    QPointer<LoginPageState> self(this);
    const std::optional<bool> ok = co_await _request(std::move(request));
    if (!ok || !*ok)
        co_return;
    emit loginSuccess();
    // The root replaces this screen on success; it may be gone now.
    if (!self)
        co_return;
    _loading = false;
    _notify(Busy);
}

QCoro::Task<> LoginPageState::_sendOtp() {
    if (_loading || !_apiService)
        co_return;
    const QString email = _emailController.trimmed();
    if (email.isEmpty()) {
        _setError(QStringLiteral("请输入邮箱"));
        co_return;
    }
    ApiService* api = _apiService;
    // Named, not a temporary: g++ 12 mishandles temporaries that live across a co_await.
    std::function<QCoro::Task<>()> request = [=] { return api->sendEmailOtp(email); };
    const std::optional<bool> ok = co_await _request(std::move(request));
    if (!ok || !*ok)
        co_return;
    _otpSent = true;
    _countdown = kCountdownSeconds;
    _loading = false;
    _startCountdown();
    _notify(Busy | Countdown);
}

QCoro::Task<> LoginPageState::_submitOtp() {
    if (_loading || !_apiService)
        co_return;
    const QString email = _emailController.trimmed();
    const QString code = _otpController.trimmed();
    if (email.isEmpty() || code.isEmpty()) {
        _setError(QStringLiteral("请填写邮箱和验证码"));
        co_return;
    }
    ApiService* api = _apiService;
    std::function<QCoro::Task<>()> request = [=] {
        return discardResult(api->otpLoginAndConfigure(email, code));
    };
    co_await _signIn(std::move(request));
}

void LoginPageState::_startCountdown() {
    // At most one countdown: a new one replaces the old.
    if (_countdownTimer)
        _countdownTimer.release()->deleteLater();
    _countdownTimer = std::make_unique<QTimer>();
    _countdownTimer->setInterval(1000);
    connect(_countdownTimer.get(), &QTimer::timeout, this, &LoginPageState::_tickCountdown);
    _countdownTimer->start();
}

void LoginPageState::_tickCountdown() {
    if (_countdown <= 1) {
        // This runs inside the timer's own signal: let it finish before it goes.
        if (_countdownTimer)
            _countdownTimer.release()->deleteLater();
        _countdown = 0;
    } else {
        --_countdown;
    }
    _notify(Countdown);
}
