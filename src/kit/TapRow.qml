import QtQuick
import Narvex.Kit

// A row that is one touch surface with rounded corners: leading icon, title over a muted second
// line, and a trailing element. It answers a tap, the keyboard and a screen reader's press like
// a button. With `tappable` false it is inert; while `busy` it is announced as busy and cannot
// be pressed; disabled, it is faded.
Clickable {
    id: row
    property string icon
    property string title
    property string subtitle
    property bool tappable: true
    property alias trailing: trailingSlot.data
    signal tapped

    interactive: tappable
    opacity: enabled ? 1 : Theme.disabledOpacity
    implicitHeight: Math.max(icon.implicitHeight, texts.implicitHeight, trailingSlot.height)
                    + 2 * Theme.spacingMedium
    onClicked: row.tapped()

    // An information row is read by its title and value together: flat review reads names only,
    // and "当前版本" alone says nothing.
    Accessible.role: tappable ? Accessible.Button : Accessible.StaticText
    Accessible.name: tappable || subtitle === "" ? title : title + " " + subtitle
    Accessible.description: tappable ? subtitle : ""

    Rectangle {
        anchors.fill: parent
        radius: Theme.radius
        color: row.down ? Theme.accent : (row.hovered ? Theme.muted : Theme.transparent)
        Behavior on color { ColorAnimation { duration: 120 } }
    }
    FocusRing {
        anchors.margins: 0
        radius: Theme.radius
        visible: row.visualFocus
    }
    Icon {
        id: icon
        x: Theme.spacingMedium
        anchors.verticalCenter: parent.verticalCenter
        icon: row.icon
        size: Theme.rowIconSize
        color: Theme.mutedForeground
    }
    Column {
        id: texts
        x: icon.x + icon.width + Theme.spacingMedium
        width: trailingSlot.x - Theme.spacingMedium - x
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        // The row is read as one: its name and description are these two lines.
        Label {
            width: parent.width
            text: row.title
            Accessible.ignored: true
        }
        Label {
            width: parent.width
            text: row.subtitle
            // The muted grey reads too faintly on the row's pressed fill.
            color: row.down || row.hovered ? Theme.secondaryForeground : Theme.mutedForeground
            font.pixelSize: Theme.fontSmall
            Accessible.ignored: true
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
}
