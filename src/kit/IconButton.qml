import QtQuick
import QtQuick.Templates as T
import Narvex

// A button that is only an icon; `name` is what screen readers and the tooltip say.
T.ToolButton {
    id: control
    property string glyph
    property string name

    implicitWidth: Theme.controlHeight
    implicitHeight: Theme.controlHeight
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.onPressAction: if (control.enabled) control.clicked()

    AppToolTip {
        visible: control.hovered && control.name !== ""
        text: control.name
    }

    contentItem: Icon {
        icon: control.glyph
        size: 22
        color: Theme.foreground
        opacity: control.enabled ? 1 : 0.5
    }
    background: Rectangle {
        radius: Theme.radius
        color: control.down || control.hovered ? Theme.accent : Theme.transparent
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.ring
    }
}
