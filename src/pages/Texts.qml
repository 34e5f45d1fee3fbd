pragma Singleton
import QtQml

// The app's user-visible texts in the view, each written once. A label that depends only on
// state is chosen in the view from that state (see the screens); texts that C++ computes are in
// services/texts.h. The kit holds none: every text reaches it through a property.
QtObject {
    // Frame and navigation
    readonly property string loading: "加载中"
    readonly property string back: "返回"
    readonly property string close: "关闭"

    // Login screen
    readonly property string passwordSignIn: "密码登录"
    readonly property string codeSignIn: "验证码登录"
    readonly property string signInToContinue: "登录以继续"
    readonly property string createAccount: "创建账户"
    readonly property string emailAddress: "邮箱地址"
    readonly property string name: "姓名"
    readonly property string password: "密码"
    readonly property string sixDigitCode: "6位验证码"
    readonly property string signIn: "登录"
    readonly property string signUp: "注册"
    readonly property string toSignIn: "已有账户？去登录"
    readonly property string toSignUp: "没有账户？去注册"
    readonly property string send: "发送"
    function secondsLeft(seconds: int): string { return seconds + "s" }
    // What a screen reader says of the counting-down send control: "59s" would be read with an
    // English unit.
    function secondsLeftSpoken(seconds: int): string { return seconds + " 秒后可重新发送" }
    readonly property string codeSent: "验证码已发送"

    // Home screen
    readonly property string settings: "设置"
    readonly property string signOut: "退出登录"
    readonly property string tapToCopy: "点击复制"
    readonly property string start: "启动"
    readonly property string stop: "停止"
    readonly property string notConnected: "未连接"
    readonly property string connecting: "连接中..."
    readonly property string connected: "已连接"
    // What a screen reader calls the badges: the kind before the address.
    function serverBadge(server: string): string { return "控制台地址 " + server }
    function addressBadge(address: string): string { return "本机地址 " + address }

    // Settings screen
    readonly property string about: "关于"
    readonly property string currentVersion: "当前版本"
    readonly property string checkForUpdates: "检查更新"
    readonly property string fetchLatestVersion: "从服务器获取最新版本"
    readonly property string website: "官网"
    readonly property string diagnostics: "诊断"
    readonly property string agentLog: "运行日志"
    function lineCount(count: int): string { return "共 " + count + " 行" }

    // Log screen
    readonly property string filter: "筛选"
    readonly property string copyAll: "复制全部"
    readonly property string exportLines: "导出"
    readonly property string noLines: "暂无日志"
    readonly property string backToLatest: "回到最新"
    function matchCount(count: int): string { return "匹配 " + count + " 行" }

    // Update offer
    readonly property string newVersionFound: "发现新版本"
    function versions(latest: string, current: string): string { return "最新版本: " + latest + "\n当前版本: " + current }
    readonly property string later: "稍后"
    readonly property string downloadUpdate: "下载更新"
}
