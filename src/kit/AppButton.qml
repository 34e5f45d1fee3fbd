import QtQuick
import QtQuick.Templates as T
import Narvex

// Button in one of the kit's styles: "primary", "outline", "destructive", "link" or "plain".
// While `busy` a small spinner takes the place of the label and the button is disabled.
T.Button {
    id: control
    property string variant: "primary"
    property bool busy: false
    property string glyph: ""

    enabled: !busy
    implicitHeight: variant === "link" ? Theme.controlHeight - 8 : Theme.controlHeight
    implicitWidth: Math.max(Theme.controlHeight,
                            contentItem.implicitWidth + leftPadding + rightPadding)
    leftPadding: variant === "link" ? 0 : Theme.spacingLarge
    rightPadding: leftPadding
    font.pixelSize: Theme.fontBody
    font.weight: Font.Medium
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (control.enabled) control.clicked()

    readonly property color foregroundColor: {
        switch (variant) {
        case "primary": return Theme.primaryForeground
        case "destructive": return Theme.destructiveForeground
        default: return Theme.foreground
        }
    }

    contentItem: Item {
        implicitWidth: busy ? spinner.implicitWidth : row.implicitWidth
        implicitHeight: Math.max(spinner.implicitHeight, row.implicitHeight)
        Row {
            id: row
            anchors.centerIn: parent
            spacing: Theme.spacing
            visible: !control.busy
            Icon {
                visible: control.glyph !== ""
                icon: control.glyph
                color: control.foregroundColor
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: control.text
                textFormat: Text.PlainText
                font.pixelSize: control.font.pixelSize
                font.weight: control.font.weight
                font.underline: control.variant === "link" && control.hovered
                color: control.foregroundColor
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Spinner {
            id: spinner
            anchors.centerIn: parent
            visible: control.busy
            size: 16
            stroke: 2
            color: control.foregroundColor
        }
    }

    background: Rectangle {
        radius: Theme.radius
        opacity: control.enabled || control.busy ? 1 : 0.5
        color: {
            switch (control.variant) {
            case "primary": return Theme.primary
            case "destructive": return Theme.destructive
            case "outline": return control.down ? Theme.accent : Theme.background
            case "plain": return control.down || control.hovered ? Theme.accent : Theme.transparent
            default: return Theme.transparent
            }
        }
        border.width: control.variant === "outline" ? 1 : 0
        border.color: Theme.input
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.down && (control.variant === "primary" || control.variant === "destructive")
                   ? Theme.pressed : Theme.transparent
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -2
            radius: parent.radius + 2
            color: Theme.transparent
            border.width: control.visualFocus ? 2 : 0
            border.color: Theme.ring
        }
    }
}
