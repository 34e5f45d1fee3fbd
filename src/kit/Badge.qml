import QtQuick
import Narvex.Kit

// A small rounded label. With `tappable` it answers taps, the keyboard and the screen reader's
// press, and shows `hint` as its tooltip.
Clickable {
    id: badge
    property string text
    property string hint
    property string icon: ""
    property bool tappable: false
    signal tapped

    interactive: tappable
    implicitWidth: row.implicitWidth + 2 * Theme.spacingMedium
    implicitHeight: row.implicitHeight + Theme.spacing
    onClicked: badge.tapped()

    Accessible.role: tappable ? Accessible.Button : Accessible.StaticText
    Accessible.name: text
    Accessible.description: hint

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: badge.down ? Theme.accent : Theme.muted
        border.width: Theme.borderWidth
        border.color: Theme.border
    }
    FocusRing {
        radius: height / 2
        visible: badge.visualFocus
    }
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
    ToolTipArea {
        shown: badge.hovered || badge.down
        text: badge.hint
    }
}
