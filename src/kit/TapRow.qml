import QtQuick
import QtQuick.Layouts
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

    implicitHeight: layout.implicitHeight + 2 * Theme.spacingMedium
    radius: Theme.radius
    color: tap.pressed ? Theme.accent : (hover.hovered && tappable ? Theme.muted : Theme.transparent)
    Behavior on color { ColorAnimation { duration: 120 } }

    Accessible.role: tappable ? Accessible.Button : Accessible.StaticText
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.onPressAction: if (row.tappable) row.tapped()

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: Theme.spacingMedium
        spacing: Theme.spacingMedium
        Icon {
            icon: row.icon
            size: 22
            color: Theme.mutedForeground
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                text: row.title
                Layout.fillWidth: true
            }
            Label {
                text: row.subtitle
                muted: true
                font.pixelSize: Theme.fontSmall
                description: row.title
                Layout.fillWidth: true
            }
        }
        Item {
            id: trailingSlot
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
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
