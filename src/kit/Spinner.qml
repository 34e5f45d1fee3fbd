import QtQuick
import Narvex

// Progress indicator: the icon font's sync glyph, turning, as the home screen turns it while
// connecting.
Rotating {
    id: spinner
    property int size: 16
    property color color: Theme.foreground

    running: visible
    period: 800
    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "加载中"

    Icon {
        width: spinner.size
        height: spinner.size
        icon: Icons.loading
        size: spinner.size
        color: spinner.color
    }
}
