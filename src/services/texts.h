#pragma once

#include "platform/failure.h"

#include <QString>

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
    case FailureKind::Unknown:
        break;
    }
    return QStringLiteral("操作失败，请稍后重试");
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
// The reason for updateCheckFailed when the agent core's version cannot be read.
inline QString currentVersionUnknown() {
    return QStringLiteral("无法读取当前版本");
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
