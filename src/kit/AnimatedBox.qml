import QtQuick
import Narvex

// A box whose fill, border and glow follow its properties with a 400 ms animation.
Item {
    id: box
    property color fill: Theme.muted
    property color borderColor: Theme.border
    property color glow: Theme.transparent
    property real borderWidth: 2
    property real radius: width / 2
    default property alias content: face.data

    Rectangle {
        id: halo
        anchors.centerIn: parent
        width: box.width + 24
        height: box.height + 24
        radius: box.radius + 12
        color: box.glow
        Behavior on color { ColorAnimation { duration: Theme.animationMs } }
    }
    Rectangle {
        id: face
        anchors.fill: parent
        radius: box.radius
        color: box.fill
        border.width: box.borderWidth
        border.color: box.borderColor
        Behavior on color { ColorAnimation { duration: Theme.animationMs } }
        Behavior on border.color { ColorAnimation { duration: Theme.animationMs } }
    }
}
