#pragma once

#include "platform/json.h"
#include "services/api_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

// The login screen's state: its editable texts, the tab and mode, the one busy flag, the error
// box, the e-mail code countdown, and the console's branding. The view only binds to it and
// forwards taps.
class LoginPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        ApiService* apiService READ apiService WRITE setApiService NOTIFY apiServiceChanged FINAL)

    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString otp READ otp WRITE setOtp NOTIFY textsChanged FINAL)

    Q_PROPERTY(QString tab READ tab NOTIFY formChanged FINAL)
    Q_PROPERTY(bool loading READ loading NOTIFY busyChanged FINAL)
    Q_PROPERTY(bool hasError READ hasError NOTIFY busyChanged FINAL)
    Q_PROPERTY(QString error READ error NOTIFY busyChanged FINAL)
    Q_PROPERTY(bool isRegister READ isRegister NOTIFY formChanged FINAL)
    Q_PROPERTY(bool otpSent READ otpSent NOTIFY countdownChanged FINAL)
    Q_PROPERTY(int countdown READ countdown NOTIFY countdownChanged FINAL)

    Q_PROPERTY(QString siteName READ siteName NOTIFY brandingChanged FINAL)
    Q_PROPERTY(QString siteDescription READ siteDescription NOTIFY brandingChanged FINAL)
    Q_PROPERTY(QString notice READ notice NOTIFY brandingChanged FINAL)
    Q_PROPERTY(QString logoUrl READ logoUrl NOTIFY brandingChanged FINAL)
    Q_PROPERTY(bool allowRegister READ allowRegister NOTIFY brandingChanged FINAL)
    Q_PROPERTY(Logo logo READ logo NOTIFY brandingChanged FINAL)
    Q_PROPERTY(QString svgContent READ svgContent NOTIFY brandingChanged FINAL)
    // Where the view loads a bitmap logo from (the app's own provider), once it has arrived.
    Q_PROPERTY(QString logoSource READ logoSource NOTIFY brandingChanged FINAL)

    Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY availabilityChanged FINAL)
    Q_PROPERTY(bool otpSignInEnabled READ otpSignInEnabled NOTIFY availabilityChanged FINAL)

public:
    // What the logo area shows.
    enum class Logo { DefaultIcon, Blank, Svg, NetworkImage };
    Q_ENUM(Logo)

    static constexpr int kCountdownSeconds = 60;

    explicit LoginPageState(QObject* parent = nullptr);
    ~LoginPageState() override;

    ApiService* apiService() const { return m_apiService; }
    void setApiService(ApiService* api);

    QString email() const { return m_email; }
    void setEmail(const QString& text);
    QString password() const { return m_password; }
    void setPassword(const QString& text);
    QString name() const { return m_name; }
    void setName(const QString& text);
    QString otp() const { return m_otp; }
    void setOtp(const QString& text);

    QString tab() const { return m_tab; }
    bool loading() const { return m_loading; }
    bool hasError() const { return m_error.has_value(); }
    QString error() const { return m_error.value_or(QString()); }
    bool isRegister() const { return m_isRegister; }
    bool otpSent() const { return m_otpSent; }
    int countdown() const { return m_countdown; }
    bool countdownRunning() const { return m_countdownTimer.isActive(); }

    QString siteName() const;
    QString siteDescription() const;
    QString notice() const;
    QString logoUrl() const;
    bool allowRegister() const;
    Logo logo() const;
    QString svgContent() const { return m_svgContent.value_or(QString()); }
    QString logoSource() const { return m_bitmapSource; }

    bool sendEnabled() const { return m_countdown <= 0 && !m_loading; }
    bool otpSignInEnabled() const { return !m_loading && m_otpSent; }

    // The view's taps and keys.
    Q_INVOKABLE void shown();
    Q_INVOKABLE void selectTab(const QString& tab);
    Q_INVOKABLE void toggleMode();
    Q_INVOKABLE void submitPassword();
    Q_INVOKABLE void sendOtp();
    Q_INVOKABLE void submitOtp();

    // Test seam: the steps a test cannot reach through the view's actions without waiting for
    // a real console or a real minute. For tests and fuzz targets only.
    struct TestSeam {
        static QCoro::Task<> loadSiteConfig(LoginPageState& state) {
            return state.loadSiteConfig();
        }
        static void setSiteConfig(LoginPageState& state, platform::Json config) {
            state.setSiteConfig(std::move(config));
        }
        // One tick of the countdown timer.
        static void tickCountdown(LoginPageState& state) { state.tickCountdown(); }
    };

signals:
    // By concern, so that a keystroke does not re-evaluate every binding of the screen.
    void textsChanged();        // the four fields' texts
    void formChanged();         // which tab, and sign-in or registration
    void busyChanged();         // a request in flight, and the error box
    void brandingChanged();     // the console's site configuration and the logo
    void countdownChanged();    // the e-mail code's countdown
    void availabilityChanged(); // which of the code form's buttons may be pressed
    void apiServiceChanged();
    // A sign-in or registration has completed and the node token is stored.
    void loginSuccess();
    // The console has accepted to e-mail a code (the countdown has started).
    void codeSent();

private:
    QCoro::Task<> loadSiteConfig();
    QCoro::Task<> loadLogo();
    QString consoleUrl() const;
    void setSiteConfig(platform::Json config);
    QCoro::Task<> signInWithPassword();
    QCoro::Task<> requestCode();
    QCoro::Task<> signInWithCode();
    void tickCountdown();

    enum Concern { Texts = 1, Form = 2, Busy = 4, Branding = 8, Countdown = 16 };
    void notify(int concerns);
    void setText(QString& field, const QString& text);
    void setError(const QString& message);
    void startRequest();
    // Runs one request of the screen by the shared steps; true when it succeeded, with
    // `m_loading` still set for the caller's success step (a failure has already cleared it and
    // filled the error box). Returns nullopt when the screen or the console client went away
    // meanwhile.
    QCoro::Task<std::optional<bool>> runRequest(std::function<QCoro::Task<>()> request);
    // A sign-in kind of request: on success the screen hands over to the root.
    QCoro::Task<> signIn(std::function<QCoro::Task<>()> request);
    void startCountdown();
    std::optional<QString> configText(const char* key) const;

    QPointer<ApiService> m_apiService;
    QString m_email;
    QString m_password;
    QString m_name;
    QString m_otp;
    QString m_tab = QStringLiteral("password");
    bool m_loading = false;
    std::optional<QString> m_error;
    bool m_isRegister = false;
    bool m_otpSent = false;
    int m_countdown = 0;
    QTimer m_countdownTimer;
    std::optional<platform::Json> m_siteConfig;
    std::optional<QString> m_svgContent;
    QString m_bitmapSource;
    bool m_logoFailed = false;
    bool m_shown = false;
};
