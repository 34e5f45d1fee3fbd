import QtQuick
import Narvex

// Circular progress indicator: a ring with a gap, turning. `size` is its diameter; the stroke
// is 2 logical pixels in buttons and grows with larger indicators.
Rotating {
    id: spinner
    property int size: Theme.spinnerSize
    property color color: Theme.foreground

    running: visible
    period: 800
    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "加载中"

    ProgressArc {
        width: spinner.size
        height: spinner.size
        color: spinner.color
        strokeWidth: Math.max(2, Math.round(spinner.size / 12))
    }
}
