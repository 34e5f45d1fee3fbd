import QtQuick
import Narvex.Kit

// Button in one of the kit's styles: "primary", "outline", "destructive", "link" or "plain".
// While `busy` a small spinner takes the place of the label and the button is disabled; a
// disabled button is faded whole, label and all, in every style.
Clickable {
    id: control
    property string text
    property string variant: "primary"
    property string glyph: ""
    // What a screen reader calls the spinner while busy; the caller names it.
    property string busyName
    readonly property real horizontalPadding: variant === "link" ? 0 : Theme.spacingLarge

    enabled: !busy
    opacity: enabled || busy ? 1 : Theme.disabledOpacity
    // The width of what sits beside the label: the icon and the gap.
    readonly property real glyphWidth: glyph !== "" ? glyphIcon.implicitWidth + row.spacing : 0
    // A label wider than the button wraps (large text on a narrow phone) and the button grows.
    implicitHeight: Math.max(variant === "link" ? Theme.controlHeight - 8 : Theme.controlHeight,
                             label.implicitHeight + 2 * Theme.spacingSmall)
    implicitWidth: Math.max(Theme.controlHeight,
                            (busy ? spinner.implicitWidth : glyphWidth + label.implicitWidth)
                            + 2 * horizontalPadding)
    Accessible.name: text

    readonly property color foregroundColor: {
        switch (variant) {
        case "primary": return Theme.primaryForeground
        case "destructive": return Theme.destructiveForeground
        default: return Theme.foreground
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: Theme.radius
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
    }
    FocusRing {
        visible: control.visualFocus
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: Theme.spacing
        visible: !control.busy
        Icon {
            id: glyphIcon
            visible: control.glyph !== ""
            icon: control.glyph
            color: control.foregroundColor
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: label
            width: Math.min(implicitWidth, control.width - 2 * control.horizontalPadding
                                           - control.glyphWidth)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: control.text
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontBody
            font.weight: Font.Medium
            font.underline: control.variant === "link" && control.hovered
            color: control.foregroundColor
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Spinner {
        id: spinner
        name: control.busyName
        anchors.centerIn: parent
        visible: control.busy
        size: Theme.spinnerSize
        color: control.foregroundColor
    }
}
