import QtQuick
import Narvex
import Narvex.Kit

// The settings screen: the version, the manual update check and the console's web site, and
// below them the way to the agent's log.
AppPage {
    id: page
    objectName: "configPage"
    title: "设置"
    required property AgentLog agentLog

    ConfigPageState {
        id: pageState
        onToast: (text, error) => Toasts.show(text, error)
        onUpdateFound: (info) => UpdateOffer.show(page, info, (url) => pageState.download(url))
    }

    ScrollPane {
        id: scroller
        objectName: "configScroller"
        anchors.fill: parent
        contentHeight: cards.implicitHeight + 2 * Theme.spacingLarge

        Column {
            id: cards
            width: Math.min(scroller.width - 2 * Theme.spacingLarge - WindowInsets.left
                            - WindowInsets.right, Theme.settingsMaxWidth)
            x: WindowInsets.left + (scroller.width - WindowInsets.left - WindowInsets.right - width) / 2
            y: Theme.spacingLarge
            spacing: Theme.spacingLarge

            Card {
                objectName: "aboutCard"
                title: "关于"
                width: parent.width

                TapRow {
                    objectName: "versionRow"
                    icon: Icons.version
                    title: "当前版本"
                    subtitle: pageState.version
                    tappable: false
                    width: parent.width
                }
                TapRow {
                    objectName: "checkRow"
                    icon: Icons.update
                    title: "检查更新"
                    subtitle: "从服务器获取最新版本"
                    busy: pageState.checking
                    onTapped: pageState.checkUpdate()
                    width: parent.width
                    trailing: [
                        Icon {
                            objectName: "checkIcon"
                            visible: !pageState.checking
                            icon: Icons.download
                            color: Theme.mutedForeground
                        },
                        Spinner {
                            objectName: "checkSpinner"
                            visible: pageState.checking
                        }
                    ]
                }
                TapRow {
                    objectName: "websiteRow"
                    icon: Icons.web
                    title: "官网"
                    subtitle: pageState.website
                    onTapped: pageState.openWebsite()
                    width: parent.width
                    trailing: Icon {
                        icon: Icons.openExternal
                        color: Theme.mutedForeground
                    }
                }
            }

            Card {
                objectName: "diagnosticsCard"
                title: "诊断"
                width: parent.width

                TapRow {
                    objectName: "logRow"
                    icon: Icons.log
                    title: "运行日志"
                    subtitle: "共 " + page.agentLog.count + " 行"
                    onTapped: page.stack.push("qrc:/Narvex/pages/LogPage.qml",
                                              { agentLog: page.agentLog })
                    width: parent.width
                    trailing: Icon {
                        icon: Icons.chevronRight
                        color: Theme.mutedForeground
                    }
                }
            }
        }
    }
}
