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
    required property Notifier notifier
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
        page.stack.push(Qt.resolvedUrl("ConfigPage.qml"), { agentLog: page.agentLog,
                                                            agentService: page.agentService,
                                                            notifier: page.notifier })
    }

    HomePageState {
        id: pageState
        agentService: page.agentService
        leaving: page.leaving
        notifier: page.notifier
        onOpenConfig: page.openConfig()
        onUpdateFound: (info) => UpdateOffer.show(page, info, (url) => pageState.download(url))
    }

    readonly property color statusColor: pageState.status === HomePageState.Connected ? Theme.connected
                                       : pageState.status === HomePageState.Connecting ? Theme.connecting
                                       : Theme.mutedForeground
    // The status colour at `alpha` over the page, as one opaque colour.
    readonly property color clear: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0)
    function tint(alpha: real): color {
        return Qt.tint(Theme.background, Qt.rgba(statusColor.r, statusColor.g, statusColor.b, alpha))
    }

    // The start/stop control is what the screen is for: it stays in view. Where the room runs
    // short the status circle gives way first, down to its floor; then the badges scroll in a
    // strip of their own. On its side (a phone turned) the status stands beside the badges and
    // the control, so that the control keeps its place in the little height there is. Only
    // where even that does not fit does the whole screen scroll.
    readonly property bool sideways: width > height
    readonly property real margin: sideways ? Theme.spacingLarge : Theme.spacingXLarge
    readonly property real room: scroller.height - scroller.bottomMargin - 2 * margin
    readonly property real statusHeight: statusText.height + Theme.spacingXLarge
    readonly property real controlHeight: toggle.height + (badges.visible ? Theme.spacingXLarge : 0)
    readonly property real fixedHeight: sideways ? 0 : layout.topPadding + statusHeight + controlHeight
                                                       + layout.rowSpacing
    readonly property real badgesHeight: badges.visible ? badgeColumn.implicitHeight : 0
    // Full size until the screen has its height: the first layout then draws the icon at no
    // size that the finished screen does not show.
    readonly property int circleSize: scroller.height <= 0 ? Theme.statusCircleSize
                                    : Math.max(Theme.statusCircleMinSize,
                                               Math.min(Theme.statusCircleSize,
                                                        sideways ? room - statusHeight
                                                                 : room - fixedHeight - badgesHeight))
    // At least one badge's height, however short the room.
    readonly property real badgesRoom: Math.max(pageState.server !== "" ? serverBadge.height
                                                                        : Theme.controlHeight,
                                                sideways ? room - controlHeight
                                                         : room - fixedHeight - circleSize)
    // Where the badges scroll, the strip ends part-way through a badge: its fading edge then
    // lies over the badge that goes on, never over the gap between two rows, where it would
    // show nothing.
    function stripHeight(full: real, limit: real): real {
        if (full <= limit)
            return full
        // The lowest badge whose top quarter shows.
        let lastTop = -1
        let lastHeight = 0
        if (serverBadge.visible && serverBadge.y + serverBadge.height / 4 <= limit) {
            lastTop = serverBadge.y
            lastHeight = serverBadge.height
        }
        for (let i = 0; i < addressBadges.count; ++i) {
            const badge = addressBadges.itemAt(i)
            if (!badge)
                continue
            const top = addressRow.y + badge.y
            if (top + badge.height / 4 <= limit && top >= lastTop) {
                lastTop = top
                lastHeight = badge.height
            }
        }
        if (lastTop < 0)
            return limit
        // The room's own edge where it hides a quarter of that badge or more; a sliver would
        // not show that the badge goes on.
        if (lastTop + lastHeight - limit >= lastHeight / 4)
            return limit
        return lastTop + 0.6 * lastHeight
    }

    ScrollPane {
        id: scroller
        objectName: "homeScroller"
        anchors.fill: parent
        contentHeight: Math.max(height - bottomMargin, layout.implicitHeight + 2 * page.margin)

        // Upright: the status over the badges and the control. On its side: side by side.
        Grid {
            id: layout
            readonly property real across: scroller.width - 2 * Theme.spacingLarge - WindowInsets.left
                                           - WindowInsets.right
            columns: page.sideways ? 2 : 1
            rowSpacing: Theme.spacingXLarge
            columnSpacing: Theme.spacingXLarge
            verticalItemAlignment: Grid.AlignVCenter
            width: page.sideways ? Math.min(across, 2 * Theme.homeMaxWidth + columnSpacing)
                                 : Math.min(across, Theme.homeMaxWidth)
            readonly property real cellWidth: page.sideways ? (width - columnSpacing) / 2 : width
            x: WindowInsets.left + (scroller.width - WindowInsets.left - WindowInsets.right - width) / 2
            y: Math.max(page.margin, (scroller.contentHeight - implicitHeight) / 2)
            topPadding: page.sideways ? 0 : Theme.spacingLarge

            Column {
                width: layout.cellWidth
                spacing: Theme.spacingXLarge

                AnimatedBox {
                    objectName: "statusCircle"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: page.circleSize
                    height: page.circleSize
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
                            size: Math.round(Theme.statusIconSize * page.circleSize / Theme.statusCircleSize)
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
                    font.weight: Theme.weightDemiBold
                    horizontalAlignment: Text.AlignHCenter
                    width: parent.width
                }
            }

            Column {
                width: layout.cellWidth
                spacing: Theme.spacingXLarge

                ScrollPane {
                    id: badges
                    objectName: "badgeScroller"
                    visible: pageState.server !== "" || pageState.addresses.length > 0
                    width: parent.width
                    height: page.stripHeight(page.badgesHeight, page.badgesRoom)
                    contentHeight: badgeColumn.implicitHeight
                    // Inside the screen: the screen's own body keeps the room for the home indicator.
                    bottomMargin: 0

                    Column {
                        id: badgeColumn
                        width: parent.width
                        spacing: Theme.spacingXLarge

                        Badge {
                            id: serverBadge
                            objectName: "serverBadge"
                            visible: pageState.server !== ""
                            text: pageState.server
                            name: Texts.serverBadge(pageState.server)
                            icon: Icons.server
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Math.min(implicitWidth, parent.width)
                        }

                        CentredRows {
                            id: addressRow
                            objectName: "addressRow"
                            visible: pageState.addresses.length > 0
                            spacing: Theme.spacing
                            width: parent.width
                            Repeater {
                                id: addressBadges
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
                    }
                }

                // More badges past an edge: the strip fades out there while it can scroll on.
                Rectangle {
                    objectName: "badgeFadeEnd"
                    parent: badges
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: Theme.spacingXLarge
                    visible: badges.contentHeight > badges.height + 0.5 && !badges.atYEnd
                    gradient: Gradient {
                        GradientStop { position: 0; color: page.clear }
                        GradientStop { position: 1; color: Theme.background }
                    }
                }
                Rectangle {
                    objectName: "badgeFadeStart"
                    parent: badges
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    height: Theme.spacingXLarge
                    visible: badges.contentHeight > badges.height + 0.5 && !badges.atYBeginning
                    gradient: Gradient {
                        GradientStop { position: 0; color: Theme.background }
                        GradientStop { position: 1; color: page.clear }
                    }
                }

                AppButton {
                    id: toggle
                    objectName: "toggleButton"
                    variant: pageState.running ? "destructive" : "primary"
                    text: pageState.running ? Texts.stop : Texts.start
                    glyph: pageState.running ? Icons.stop : Icons.play
                    onClicked: pageState.toggleAgent()
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(Theme.heroButtonWidth, parent.width)
                    height: Theme.heroButtonHeight
                }
            }
        }
    }
}
