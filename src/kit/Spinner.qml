import QtQuick
import Narvex.Kit

// Circular progress indicator: three quarters of a ring over a faint full one, turning. `size` is
// its diameter; the stroke is 2 logical pixels in buttons and grows with larger indicators. The
// ring is a rounded rectangle's border seen through two clips (the upper half and the lower
// right quarter), so it needs neither the painter nor a vector-graphics module. Where the user
// asked for less motion it is three still dots instead: a ring that stands still reads as a
// measure three quarters full. Screen readers hear a busy indicator either way.
Rotating {
    id: spinner
    property int size: Theme.spinnerSize
    property color color: Theme.foreground
    readonly property int stroke: Math.max(2, Math.round(size / 12))

    running: visible
    period: 800
    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.ProgressBar
    // What a screen reader calls it; the caller names it.
    property string name
    Accessible.name: name

    component Ring: Rectangle {
        width: spinner.size
        height: spinner.size
        radius: spinner.size / 2
        color: Theme.transparent
        border.width: spinner.stroke
        border.color: spinner.color
        antialiasing: true
    }

    Row {
        objectName: "stillBusyMark"
        visible: Theme.reduceMotion
        anchors.centerIn: parent
        spacing: Math.max(1, Math.round(spinner.size / 8))
        Repeater {
            model: 3
            Rectangle {
                required property int index
                width: Math.max(3, Math.round(spinner.size / 4))
                height: width
                radius: width / 2
                antialiasing: true
                // Fuller towards the end: still, it reads as a wait that goes on.
                color: Qt.rgba(spinner.color.r, spinner.color.g, spinner.color.b,
                               spinner.color.a * (0.4 + 0.3 * index))
            }
        }
    }

    Item {
        visible: !Theme.reduceMotion
        width: spinner.size
        height: spinner.size
        Ring {
            border.color: Qt.rgba(spinner.color.r, spinner.color.g, spinner.color.b,
                                  spinner.color.a * 0.25)
        }
        Item {
            width: spinner.size
            height: spinner.size / 2
            clip: true
            Ring {}
        }
        Item {
            x: spinner.size / 2
            y: spinner.size / 2
            width: spinner.size / 2
            height: spinner.size / 2
            clip: true
            Ring {
                x: -spinner.size / 2
                y: -spinner.size / 2
            }
        }
    }
}
