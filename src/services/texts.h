#pragma once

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

// An answer larger than the app takes from the server (a hostile or broken one, or a captive
// portal's page): the request was ended.
inline QString answerTooLarge() {
    return QStringLiteral("服务器返回的数据过大，已中止请求");
}

// The platform's secret store exists but failed (denied, locked, timed out): nothing was kept.
inline QString secretStoreFailed() {
    return QStringLiteral("无法访问系统钥匙串，登录信息未保存，请解锁后重试");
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
inline QString exportFailed(const QString& reason) {
    return QStringLiteral("导出失败: ") + reason;
}

} // namespace texts
