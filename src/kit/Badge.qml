import QtQuick
import Narvex

// A small rounded label. With `tappable` it answers taps (and the screen reader's press) and
// shows `hint` as its tooltip.
Rectangle {
    id: badge
    property string text
    property string hint
    property string icon: ""
    property bool tappable: false
    signal tapped

    implicitWidth: row.implicitWidth + 2 * Theme.spacingMedium
    implicitHeight: row.implicitHeight + Theme.spacing
    radius: height / 2
    color: tap.pressed ? Theme.accent : Theme.muted
    border.width: 1
    border.color: Theme.border

    Accessible.role: tappable ? Accessible.Button : Accessible.StaticText
    Accessible.name: text
    Accessible.description: hint
    Accessible.onPressAction: if (badge.tappable) badge.tapped()

    Row {
        id: row
        anchors.centerIn: parent
        spacing: Theme.spacingSmall
        Icon {
            visible: badge.icon !== ""
            icon: badge.icon
            size: Theme.fontBody
            color: Theme.mutedForeground
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: badge.text
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontSmall
            font.family: "monospace"
            color: Theme.foreground
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    TapHandler {
        id: tap
        enabled: badge.tappable
        onTapped: badge.tapped()
    }
    HoverHandler {
        id: hover
        enabled: badge.tappable
        cursorShape: Qt.PointingHandCursor
    }
    ToolTipArea {
        shown: hover.hovered || tap.pressed
        text: badge.hint
    }
}
