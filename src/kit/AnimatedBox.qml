import QtQuick
import Narvex.Kit

// A box whose fill, border and glow follow its properties with a 400 ms animation (at once where
// the user asked for less motion). The glow has
// the colour `glow` (its alpha the strength at the edge) and fades out over `glowWidth`. Give
// the fill and the border as opaque colours: the glow must not show through them.
Item {
    id: box
    property color fill: Theme.muted
    property color borderColor: Theme.border
    property color glow: Theme.transparent
    property real borderWidth: Theme.statusBorderWidth
    property real radius: width / 2
    property int glowWidth: Theme.glowWidth
    default property alias content: face.data

    Behavior on fill {
        enabled: !Theme.reduceMotion
        ColorAnimation { duration: Theme.animationMs }
    }
    Behavior on borderColor {
        enabled: !Theme.reduceMotion
        ColorAnimation { duration: Theme.animationMs }
    }
    Behavior on glow {
        enabled: !Theme.reduceMotion
        ColorAnimation { duration: Theme.animationMs }
    }

    // The glow is a stack of rings, each a little wider than the last. Over a band only the rings
    // that reach it are layered, so each ring's alpha is chosen for the stack to give the falling
    // curve `reachAt` exactly: full strength at the edge, nothing at the end.
    readonly property int rings: 10
    function reachAt(band: int): real {
        const left = Math.max(0, rings - band) / rings
        return left * left
    }
    function ringAlpha(band: int): real {
        const strength = glow.a
        const outer = 1 - strength * reachAt(band + 1)
        return outer <= 0 ? 0 : 1 - (1 - strength * reachAt(band)) / outer
    }
    Repeater {
        model: box.glow.a > 0 ? box.rings : 0
        Rectangle {
            required property int index
            readonly property real reach: (index + 1) * box.glowWidth / box.rings
            anchors.centerIn: parent
            width: box.width + 2 * reach
            height: box.height + 2 * reach
            radius: box.radius + reach
            antialiasing: true
            color: Qt.rgba(box.glow.r, box.glow.g, box.glow.b, box.ringAlpha(index))
        }
    }
    Rectangle {
        id: face
        anchors.fill: parent
        radius: box.radius
        antialiasing: true
        color: box.fill
        border.width: box.borderWidth
        border.color: box.borderColor
    }
}
