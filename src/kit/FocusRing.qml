import QtQuick
import Narvex.Kit

// The ring around a control that has keyboard focus.
Rectangle {
    anchors.fill: parent
    anchors.margins: -Theme.focusRingWidth
    radius: Theme.radius + 2
    color: Theme.transparent
    border.width: Theme.focusRingWidth
    border.color: Theme.ring
}
