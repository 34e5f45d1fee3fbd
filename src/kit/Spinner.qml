import QtQuick
import Narvex

// Progress indicator: the icon font's sync glyph, turning, as the home screen turns it while
// connecting.
Item {
    id: spinner
    property int size: 16
    property color color: Theme.foreground
    property bool running: visible

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "加载中"

    Icon {
        anchors.fill: parent
        icon: Icons.loading
        size: spinner.size
        color: spinner.color
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 800
            loops: Animation.Infinite
            running: spinner.running
        }
    }
}
