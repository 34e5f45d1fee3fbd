import QtQuick
import Narvex

// A row that is one touch surface with rounded corners: leading icon, title over a muted second
// line, and a trailing element. With `tappable` false it is inert.
Rectangle {
    id: row
    property string icon
    property string title
    property string subtitle
    property bool tappable: true
    property alias trailing: trailingSlot.data
    signal tapped

    implicitHeight: Math.max(icon.implicitHeight, texts.implicitHeight, trailingSlot.height)
                    + 2 * Theme.spacingMedium
    radius: Theme.radius
    color: tap.pressed ? Theme.accent : (hover.hovered && tappable ? Theme.muted : Theme.transparent)
    Behavior on color { ColorAnimation { duration: 120 } }

    Accessible.role: tappable ? Accessible.Button : Accessible.StaticText
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.onPressAction: if (row.tappable) row.tapped()

    Icon {
        id: icon
        x: Theme.spacingMedium
        anchors.verticalCenter: parent.verticalCenter
        icon: row.icon
        size: 22
        color: Theme.mutedForeground
    }
    Column {
        id: texts
        x: icon.x + icon.width + Theme.spacingMedium
        width: trailingSlot.x - Theme.spacingMedium - x
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Label {
            width: parent.width
            text: row.title
        }
        Label {
            width: parent.width
            text: row.subtitle
            muted: true
            font.pixelSize: Theme.fontSmall
            description: row.title
        }
    }
    Item {
        id: trailingSlot
        anchors.right: parent.right
        anchors.rightMargin: Theme.spacingMedium
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
    TapHandler {
        id: tap
        enabled: row.tappable
        onTapped: row.tapped()
    }
    HoverHandler {
        id: hover
        enabled: row.tappable
        cursorShape: Qt.PointingHandCursor
    }
}
