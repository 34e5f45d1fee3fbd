import QtQuick
import Narvex.Kit

// A small rounded label. With `tappable` it answers taps, the keyboard and the screen reader's
// press, and shows `hint` as its tooltip.
Clickable {
    id: badge
    property string text
    // What a screen reader calls it: the text unless the caller says more (what kind of text).
    property string name: text
    property string hint
    property string icon: ""
    property bool tappable: false
    signal tapped

    interactive: tappable
    // From the label's natural width: the label itself narrows to the badge.
    readonly property real iconWidth: icon !== "" ? badgeIcon.implicitWidth + row.spacing : 0
    implicitWidth: iconWidth + label.implicitWidth + 2 * Theme.spacingMedium
    implicitHeight: row.implicitHeight + Theme.spacing
    onClicked: badge.tapped()

    Accessible.role: tappable ? Accessible.Button : Accessible.StaticText
    Accessible.name: name
    Accessible.description: hint

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: badge.down ? Theme.accent : Theme.muted
        border.width: Theme.borderWidth
        // A badge that answers taps is a control: its edge must be found.
        border.color: badge.tappable ? Theme.input : Theme.border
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
            id: badgeIcon
            visible: badge.icon !== ""
            icon: badge.icon
            size: Theme.fontBody
            color: Theme.mutedForeground
            anchors.verticalCenter: parent.verticalCenter
        }
        // Too long for the badge (a long address with large text): cut in the middle, where
        // an address's start and end still tell which it is.
        Text {
            id: label
            width: Math.min(implicitWidth, badge.width - 2 * Theme.spacingMedium - badge.iconWidth)
            elide: Text.ElideMiddle
            text: badge.text
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontSmall
            // The theme's face, as every text of the first screens: a badge holds one address,
            // where a monospaced face lines up nothing, and a face of its own would be the home
            // screen's most costly text to open (the face, its font engine and its tables).
            font.family: Theme.textFamily
            color: Theme.foreground
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    ToolTipArea {
        objectName: "badgeHint"
        shown: badge.hovered || badge.down
        text: badge.hint
    }
}
