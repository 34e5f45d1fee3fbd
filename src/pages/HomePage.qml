import QtQuick
import Narvex
import Narvex.Kit

// The home screen: the agent's state, the server and the device's addresses, and the one
// start/stop control.
AppPage {
    id: page
    objectName: "homePage"
    required property AgentService agentService
    required property AgentLog agentLog
    signal logout

    title: "Narvex"
    actions: [
        IconButton {
            objectName: "settingsButton"
            glyph: Icons.settings
            name: Texts.settings
            onClicked: page.openConfig()
        },
        IconButton {
            objectName: "logoutButton"
            glyph: Icons.logout
            name: Texts.signOut
            onClicked: page.logout()
        }
    ]

    // By URL, compiled when first opened (Main.qml says why).
    function openConfig() {
        page.stack.push(Qt.resolvedUrl("ConfigPage.qml"), { agentLog: page.agentLog })
    }

    HomePageState {
        id: pageState
        agentService: page.agentService
        onToast: (text, error) => Toasts.show(text, error)
        onOpenConfig: page.openConfig()
        onUpdateFound: (info) => UpdateOffer.show(page, info, (url) => pageState.download(url))
    }

    readonly property color statusColor: pageState.status === HomePageState.Connected ? Theme.connected
                                       : pageState.status === HomePageState.Connecting ? Theme.connecting
                                       : Theme.mutedForeground
    // The status colour at `alpha` over the page, as one opaque colour.
    function tint(alpha) {
        return Qt.tint(Theme.background, Qt.rgba(statusColor.r, statusColor.g, statusColor.b, alpha))
    }

    ScrollPane {
        id: scroller
        objectName: "homeScroller"
        anchors.fill: parent
        contentHeight: Math.max(height, column.implicitHeight + 2 * Theme.spacingXLarge)

        Column {
            id: column
            width: Math.min(scroller.width - 2 * Theme.spacingLarge - WindowInsets.left
                            - WindowInsets.right, Theme.homeMaxWidth)
            x: WindowInsets.left + (scroller.width - WindowInsets.left - WindowInsets.right - width) / 2
            y: Math.max(Theme.spacingXLarge, (scroller.contentHeight - implicitHeight) / 2)
            spacing: Theme.spacingXLarge
            topPadding: Theme.spacingLarge

            AnimatedBox {
                objectName: "statusCircle"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Theme.statusCircleSize
                height: Theme.statusCircleSize
                fill: pageState.running ? page.tint(0.1) : Theme.muted
                // Faded out, not switched to transparent black, so the animation keeps the hue.
                glow: Qt.rgba(page.statusColor.r, page.statusColor.g, page.statusColor.b,
                              pageState.running ? 0.2 : 0)
                borderColor: page.tint(0.3)

                Rotating {
                    anchors.centerIn: parent
                    running: pageState.spinning
                    Icon {
                        objectName: "statusIcon"
                        icon: pageState.status === HomePageState.Connected ? Icons.connected
                            : pageState.status === HomePageState.Connecting ? Icons.loading
                            : Icons.stopped
                        size: Theme.statusIconSize
                        color: page.statusColor
                    }
                }
            }

            Label {
                id: statusText
                objectName: "statusText"
                text: pageState.status === HomePageState.Connected ? Texts.connected
                    : pageState.status === HomePageState.Connecting ? Texts.connecting
                    : Texts.notConnected
                // Spoken as it changes: the user hears the agent connect without moving there.
                onTextChanged: Announcer.announce(statusText.text)
                color: page.statusColor
                font.pixelSize: Theme.fontTitle
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                width: parent.width
            }

            Badge {
                objectName: "serverBadge"
                visible: pageState.server !== ""
                text: pageState.server
                name: Texts.serverBadge(pageState.server)
                icon: Icons.server
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, parent.width)
            }

            CentredRows {
                objectName: "addressRow"
                visible: pageState.addresses.length > 0
                spacing: Theme.spacing
                width: parent.width
                Repeater {
                    model: pageState.addresses
                    delegate: Badge {
                        required property string modelData
                        required property int index
                        objectName: "addressBadge" + index
                        text: modelData
                        name: Texts.addressBadge(modelData)
                        icon: Icons.address
                        hint: Texts.tapToCopy
                        tappable: true
                        onTapped: pageState.copyAddress(modelData)
                    }
                }
            }

            AppButton {
                objectName: "toggleButton"
                variant: pageState.running ? "destructive" : "primary"
                text: pageState.running ? Texts.stop : Texts.start
                glyph: pageState.running ? Icons.stop : Icons.play
                onClicked: pageState.toggleAgent()
                anchors.horizontalCenter: parent.horizontalCenter
                width: Theme.heroButtonWidth
                height: Theme.heroButtonHeight
            }
        }
    }
}
