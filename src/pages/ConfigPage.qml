import QtQuick
import Narvex
import Narvex.Kit

// The settings screen: the version, the manual update check and the console's web site, and
// below them the way to the agent's log.
AppPage {
    id: page
    objectName: "configPage"
    title: Texts.settings
    backName: Texts.back
    required property AgentLog agentLog
    required property AgentService agentService
    required property Notifier notifier

    // Typed: the log screen is compiled with this one, which start-up never loads.
    Component {
        id: logScreen
        LogPage {
            agentLog: page.agentLog
            notifier: page.notifier
        }
    }

    ConfigPageState {
        id: pageState
        agentService: page.agentService
        leaving: page.leaving
        notifier: page.notifier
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
                title: Texts.about
                width: parent.width

                TapRow {
                    objectName: "versionRow"
                    icon: Icons.version
                    title: Texts.currentVersion
                    subtitle: pageState.version
                    tappable: false
                    width: parent.width
                }
                TapRow {
                    objectName: "checkRow"
                    icon: Icons.update
                    title: Texts.checkForUpdates
                    subtitle: Texts.fetchLatestVersion
                    busy: pageState.checking
                    onTapped: pageState.checkUpdate()
                    width: parent.width
                    trailing: [
                        Icon {
                            objectName: "checkIcon"
                            visible: !pageState.checking
                            icon: Icons.download
                            size: Theme.iconSize
                            color: Theme.mutedForeground
                        },
                        Spinner {
                            objectName: "checkSpinner"
                            name: Texts.loading
                            visible: pageState.checking
                        }
                    ]
                }
                TapRow {
                    objectName: "websiteRow"
                    icon: Icons.web
                    title: Texts.website
                    subtitle: pageState.website
                    onTapped: pageState.openWebsite()
                    width: parent.width
                    trailing: Icon {
                        icon: Icons.openExternal
                        size: Theme.iconSize
                        color: Theme.mutedForeground
                    }
                }
            }

            Card {
                objectName: "diagnosticsCard"
                title: Texts.diagnostics
                width: parent.width

                TapRow {
                    objectName: "logRow"
                    icon: Icons.log
                    title: Texts.agentLog
                    subtitle: Texts.lineCount(page.agentLog.count)
                    onTapped: page.stack.push(logScreen, {})
                    width: parent.width
                    trailing: Icon {
                        icon: Icons.chevronRight
                        size: Theme.iconSize
                        color: Theme.mutedForeground
                    }
                }
            }
        }
    }
}
