import QtQuick
import Narvex
import Narvex.Kit

// The agent's log, newest at the bottom: filtered, copied or exported. It follows new lines
// while the reader is at the bottom and stays put once they scroll up.
AppPage {
    id: page
    objectName: "logPage"
    title: Texts.agentLog
    backName: Texts.back
    required property AgentLog agentLog
    required property Notifier notifier

    LogPageState {
        id: pageState
        log: page.agentLog
        notifier: page.notifier
        onShownLinesChanged: list.follow()
    }

    Column {
        id: tools
        x: Theme.spacingLarge + WindowInsets.left
        y: Theme.spacingMedium
        width: parent.width - 2 * Theme.spacingLarge - WindowInsets.left - WindowInsets.right
        spacing: Theme.spacingMedium

        AppTextField {
            objectName: "logFilter"
            width: parent.width
            placeholderText: Texts.filter
            leadingIcon: Icons.search
            onTextChanged: {
                pageState.filter = text
                filterSettled.restart()
            }
            // The result is spoken once the typing pauses, not after every key (which the
            // screen reader speaks itself), and not as new lines arrive.
            Timer {
                id: filterSettled
                interval: 600
                onTriggered: Announcer.announce(Texts.matchCount(pageState.shownCount))
            }
        }
        // With large text the second button goes under the first.
        Flow {
            width: parent.width
            spacing: Theme.spacing
            AppButton {
                objectName: "copyLogButton"
                text: Texts.copyAll
                variant: "outline"
                glyph: Icons.copy
                enabled: pageState.shownCount > 0
                onClicked: pageState.copyAll()
            }
            AppButton {
                objectName: "exportLogButton"
                text: Texts.exportLines
                variant: "outline"
                glyph: Icons.exportFile
                enabled: pageState.shownCount > 0
                onClicked: pageState.exportLines()
            }
        }
    }

    Rectangle {
        id: rule
        anchors.top: tools.bottom
        anchors.topMargin: Theme.spacingMedium
        width: parent.width
        height: Theme.borderWidth
        color: Theme.border
    }

    ListView {
        id: list
        objectName: "logList"
        anchors.top: rule.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        // Margins outside the list, not list margins: at the end means the last line in view.
        // The list stops above the keyboard and the home indicator.
        anchors.topMargin: Theme.spacing
        anchors.bottomMargin: Theme.spacing + WindowInsets.bottomWithKeyboard
        clip: true
        reuseItems: true
        // A gap between lines tells a wrapped line from the next one.
        spacing: Theme.spacingSmall
        boundsBehavior: Flickable.StopAtBounds
        // Following the newest line until the reader moves the list; back at the bottom, it
        // follows again.
        property bool following: true
        onMovementStarted: following = false
        onMovementEnded: following = atYEnd
        // At once, not later: the frame that shows the new lines shows them in view.
        function follow() {
            if (following)
                positionViewAtEnd()
        }
        // The model is handed over complete: the list then builds only the rows at its end.
        // (Qt 6.4's type information has no QAbstractItemModel, so qmllint cannot type it.)
        Component.onCompleted: {
            model = pageState.lines // qmllint disable type
            positionViewAtEnd()
        }
        Accessible.role: Accessible.List
        Accessible.name: page.title

        // A bare text per row (plain text, never markup): rows are built as the list scrolls.
        delegate: Text {
            required property int index
            required property var model
            objectName: "logLine" + index
            x: Theme.spacingLarge + WindowInsets.left
            width: list.width - 2 * Theme.spacingLarge - WindowInsets.left - WindowInsets.right
            text: model.text
            textFormat: Text.PlainText
            color: Theme.foreground
            font.family: Theme.monoFamily
            font.pixelSize: Theme.fontSmall
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            Accessible.role: Accessible.ListItem
            Accessible.name: text
        }
    }

    Label {
        objectName: "logEmpty"
        anchors.centerIn: list
        visible: list.count === 0
        text: Texts.noLines
        muted: true
        // One short line at its own width: nothing to balance (and its width follows the text).
        balanced: false
    }

    AppButton {
        objectName: "latestButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.spacingLarge + WindowInsets.bottomWithKeyboard
        visible: !list.following && list.count > 0
        text: Texts.backToLatest
        glyph: Icons.latest
        onClicked: {
            list.following = true
            list.positionViewAtEnd()
        }
    }
}
