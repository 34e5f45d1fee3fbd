#pragma once

#include "platform/failure.h"

#include <QHash>
#include <QString>
#include <exception>
#include <optional>

// The user-visible texts that C++ produces, each written once: error messages and toasts whose
// wording is computed here. Texts that depend only on state live in the view (pages/Texts.qml).
// One header for every layer that produces texts: the services are the lowest such layer and may
// not include a screen's header, while the screens may include this one.
namespace texts {

// Console refusals without a message of their own: the prefix, then the status and ")".
inline QString signInFailed() {
    return QStringLiteral("登录失败 (");
}
inline QString signUpFailed() {
    return QStringLiteral("注册失败 (");
}
inline QString sendCodeFailed() {
    return QStringLiteral("发送验证码失败 (");
}
inline QString codeSignInFailed() {
    return QStringLiteral("验证码登录失败 (");
}
inline QString createNodeGroupFailed() {
    return QStringLiteral("创建本地节点组失败 (");
}

// Console refusals told by the authentication library's stable codes, whose own words are
// English: one sentence per code that its sign-in, registration and e-mail code routes send.
// An unknown code gives nothing, and the caller falls back to the operation's own text.
inline std::optional<QString> refusalForCode(const QString& code) {
    static const QHash<QString, QString> sentences{
        {QStringLiteral("INVALID_EMAIL_OR_PASSWORD"), QStringLiteral("邮箱或密码错误")},
        {QStringLiteral("INVALID_EMAIL"), QStringLiteral("邮箱格式不正确")},
        {QStringLiteral("INVALID_PASSWORD"), QStringLiteral("密码不正确")},
        {QStringLiteral("VALIDATION_ERROR"), QStringLiteral("填写的内容格式不正确，请检查后重试")},
        {QStringLiteral("PASSWORD_TOO_SHORT"), QStringLiteral("密码太短，请设置更长的密码")},
        {QStringLiteral("PASSWORD_TOO_LONG"), QStringLiteral("密码太长，请设置较短的密码")},
        {QStringLiteral("USER_ALREADY_EXISTS"), QStringLiteral("该邮箱已注册，请直接登录")},
        {QStringLiteral("USER_ALREADY_EXISTS_USE_ANOTHER_EMAIL"),
         QStringLiteral("该邮箱已注册，请直接登录或换一个邮箱")},
        {QStringLiteral("USER_NOT_FOUND"), QStringLiteral("该邮箱尚未注册")},
        {QStringLiteral("EMAIL_NOT_VERIFIED"),
         QStringLiteral("邮箱尚未验证，请先查收邮件完成验证，或使用邮箱验证码登录")},
        {QStringLiteral("INVALID_OTP"), QStringLiteral("验证码错误")},
        {QStringLiteral("OTP_EXPIRED"), QStringLiteral("验证码已过期，请重新获取")},
        {QStringLiteral("TOO_MANY_ATTEMPTS"), QStringLiteral("验证码错误次数过多，请重新获取")},
        {QStringLiteral("EMAIL_PASSWORD_DISABLED"), QStringLiteral("服务器未开放密码登录")},
        {QStringLiteral("EMAIL_PASSWORD_SIGN_UP_DISABLED"), QStringLiteral("服务器未开放注册")},
        {QStringLiteral("FAILED_TO_CREATE_USER"), QStringLiteral("服务器未能创建账户，请稍后重试")},
        {QStringLiteral("FAILED_TO_CREATE_SESSION"),
         QStringLiteral("服务器未能完成登录，请稍后重试")},
        {QStringLiteral("FAILED_TO_CREATE_VERIFICATION"),
         QStringLiteral("服务器未能生成验证码，请稍后重试")},
        {QStringLiteral("MISSING_OR_NULL_ORIGIN"), QStringLiteral("服务器拒绝了本应用的请求")},
        {QStringLiteral("INVALID_ORIGIN"), QStringLiteral("服务器拒绝了本应用的请求")},
        {QStringLiteral("CROSS_SITE_NAVIGATION_LOGIN_BLOCKED"),
         QStringLiteral("服务器拒绝了本应用的请求")},
        {QStringLiteral("UNSUPPORTED_MEDIA_TYPE"), QStringLiteral("服务器无法识别本应用的请求")},
        {QStringLiteral("BODY_MUST_BE_AN_OBJECT"), QStringLiteral("服务器无法识别本应用的请求")},
    };
    const auto it = sentences.constFind(code);
    if (it == sentences.constEnd())
        return std::nullopt;
    return *it;
}

// A console that asks for a pause (429), with the wait it named in seconds where it named one
// the user can act on: beyond a day it is not believable, and "later" says as much.
inline QString tooManyRequests(std::optional<qint64> waitSeconds) {
    constexpr qint64 kMinute = 60;
    constexpr qint64 kDay = 24 * 60 * kMinute;
    if (!waitSeconds || *waitSeconds <= 0 || *waitSeconds > kDay)
        return QStringLiteral("请求过于频繁，请稍后重试");
    if (*waitSeconds <= 2 * kMinute)
        return QStringLiteral("请求过于频繁，请 %1 秒后重试").arg(*waitSeconds);
    return QStringLiteral("请求过于频繁，请 %1 分钟后重试")
        .arg((*waitSeconds + kMinute - 1) / kMinute);
}

// A registration the console answered without a session: it waits for the e-mail address to
// be verified, and a code sent to that address signs in meanwhile.
inline QString verifyEmailToSignIn() {
    return QStringLiteral(
        "账户已创建，请查收邮件完成邮箱验证后登录；在此之前也可以使用邮箱验证码登录");
}

// The reason for updateCheckFailed when the agent core's version cannot be read.
inline QString currentVersionUnknown() {
    return QStringLiteral("无法读取当前版本");
}

// What the user reads for each kind of failure: one sentence, in the user's language. The
// technical detail behind it is in the debug log.
inline QString failure(platform::FailureKind kind) {
    using platform::FailureKind;
    switch (kind) {
    case FailureKind::NoConnection:
        return QStringLiteral("网络连接失败，请检查网络后重试");
    case FailureKind::HostNotFound:
        return QStringLiteral("找不到服务器，请检查网络或服务器地址");
    case FailureKind::ConnectionRefused:
        return QStringLiteral("服务器拒绝连接，请稍后重试");
    case FailureKind::Stalled:
        return QStringLiteral("服务器长时间没有响应，请稍后重试");
    case FailureKind::TlsRefused:
        return QStringLiteral("无法建立安全连接，服务器的证书未通过验证");
    case FailureKind::RedirectRefused:
        return QStringLiteral("服务器把请求转向了不安全的地址，已拒绝");
    case FailureKind::TooManyRedirects:
        return QStringLiteral("服务器转向次数过多，请稍后重试");
    case FailureKind::AnswerUnreadable:
        return QStringLiteral("服务器的回复无法读取");
    case FailureKind::AnswerNotJson:
        return QStringLiteral("服务器的回复不是应用能识别的内容，可能是网络需要先登录");
    case FailureKind::AnswerNotAnObject:
        return QStringLiteral("服务器的回复格式不正确");
    case FailureKind::AnswerIncomplete:
        return QStringLiteral("服务器的回复缺少必要的内容");
    case FailureKind::AnswerTooLarge:
        return QStringLiteral("服务器的回复过大，已放弃");
    case FailureKind::UpdateStatus:
        return QStringLiteral("更新服务器暂时无法提供版本信息");
    case FailureKind::NotAVersion:
        return QStringLiteral("更新服务器提供的不是有效的版本号");
    case FailureKind::SecretStore:
        return QStringLiteral("无法使用系统钥匙串，请解锁后重试");
    case FailureKind::LocalStore:
        return QStringLiteral("无法在本机保存数据，请检查存储空间");
    case FailureKind::FileExport:
        return QStringLiteral("无法写入文件，请检查存储空间");
    case FailureKind::AgentCoreIncomplete:
        return QStringLiteral("代理组件不完整，请重新安装应用");
    case FailureKind::AgentCoreSilent:
        return QStringLiteral("代理组件没有应答，请稍后重试");
    case FailureKind::AgentCoreUnreadable:
        return QStringLiteral("代理组件的应答无法读取，请稍后重试");
    case FailureKind::AgentNotStarted:
        return QStringLiteral("代理未能启动，请稍后重试");
    case FailureKind::AgentNotStopped:
        return QStringLiteral("代理未能停止，请稍后重试");
    case FailureKind::VersionUnknown:
        return currentVersionUnknown();
    // A refusal without words of its own, and an owner that has gone (told to nobody), read
    // as any failure.
    case FailureKind::ConsoleRefused:
    case FailureKind::OwnerGone:
    case FailureKind::Unknown:
        break;
    }
    return QStringLiteral("操作失败，请稍后重试");
}

// What the user reads for an error: a refusal's own words where its peer gave them, else its
// kind's sentence.
inline QString failure(const std::exception& error) {
    if (const auto* known = dynamic_cast<const platform::Failure*>(&error);
        known && !known->userText().isEmpty())
        return known->userText();
    return failure(platform::failureKindOf(error));
}

// The login screen's checks before a request.
inline QString fillAllFields() {
    return QStringLiteral("请填写所有必填项");
}
inline QString enterName() {
    return QStringLiteral("请输入姓名");
}
inline QString enterEmail() {
    return QStringLiteral("请输入邮箱");
}
inline QString fillEmailAndCode() {
    return QStringLiteral("请填写邮箱和验证码");
}

// Sign-out.
inline QString agentNotStopped() {
    return QStringLiteral("无法停止代理，仍处于登录状态");
}
inline QString signOutFailed() {
    return QStringLiteral("退出登录失败，仍处于登录状态");
}

// The home screen.
inline QString configureServerAndToken() {
    return QStringLiteral("请先配置服务器和令牌");
}
inline QString copied(const QString& what) {
    return QStringLiteral("已复制 ") + what;
}

// The settings screen.
inline QString unknownVersion() {
    return QStringLiteral("未知");
}
inline QString upToDate() {
    return QStringLiteral("已是最新版本");
}
// Followed by the failure's text.
inline QString updateCheckFailed(const QString& reason) {
    return QStringLiteral("检查更新失败: ") + reason;
}

// The log screen.
inline QString linesCopied(qsizetype count) {
    return QStringLiteral("已复制 %1 行").arg(count);
}
inline QString exportedTo(const QString& path) {
    return QStringLiteral("已导出到 ") + path;
}
// Followed by the failure's text.
inline QString exportFailed(const QString& reason) {
    return QStringLiteral("导出失败: ") + reason;
}

// Trust at the edges: what the log says of an answer it could not take whole.
// The last line of a log answer past its limit, with how many bytes of it were left out.
inline QString logAnswerCut(qint64 bytes) {
    return QStringLiteral("……日志过多，其余 %1 字节已略去").arg(bytes);
}

} // namespace texts
