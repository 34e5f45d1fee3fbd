import QtQuick
import Narvex.Kit

// A button that is only an icon; `name` is what screen readers and the tooltip say.
Clickable {
    id: control
    property string glyph
    property string name

    implicitWidth: Theme.controlHeight
    implicitHeight: Theme.controlHeight
    opacity: enabled ? 1 : Theme.disabledOpacity
    Accessible.name: name

    Rectangle {
        anchors.fill: parent
        radius: Theme.radius
        color: control.down || control.hovered ? Theme.accent : Theme.transparent
    }
    FocusRing {
        anchors.margins: 0
        radius: Theme.radius
        visible: control.visualFocus
    }
    Icon {
        anchors.fill: parent
        icon: control.glyph
        size: Theme.toolbarIconSize
        color: Theme.foreground
    }
    ToolTipArea {
        shown: control.hovered
        text: control.name
    }
}
