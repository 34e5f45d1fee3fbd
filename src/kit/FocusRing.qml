import QtQuick
import Narvex

// The ring around a control that has keyboard focus.
Rectangle {
    anchors.fill: parent
    anchors.margins: -2
    radius: Theme.radius + 2
    color: Theme.transparent
    border.width: 2
    border.color: Theme.ring
}
