import QtQuick
import Narvex.Kit

// Button in one of the kit's styles: "primary", "outline", "destructive", "link" or "plain".
// While `busy` a small spinner takes the place of the label and the button is disabled. A
// disabled button turns into a grey outline, in every style: faded whole, its label (the code
// form's countdown) and its edge could no longer be read.
Clickable {
    id: control
    property string text
    property string variant: "primary"
    property string glyph: ""
    // What a screen reader calls the spinner while busy; the caller names it.
    property string busyName
    readonly property real horizontalPadding: variant === "link" ? 0 : Theme.spacingLarge

    enabled: !busy
    // The width of what sits beside the label: the icon and the gap.
    readonly property real glyphWidth: glyph !== "" ? glyphIcon.implicitWidth + row.spacing : 0
    // A label wider than the button wraps (large text on a narrow phone) and the button grows.
    implicitHeight: Math.max(variant === "link" ? Theme.controlHeight - 8 : Theme.controlHeight,
                             label.implicitHeight + 2 * Theme.spacingSmall)
    implicitWidth: Math.max(Theme.controlHeight,
                            (busy ? Theme.spinnerSize : glyphWidth + label.implicitWidth)
                            + 2 * horizontalPadding)
    Accessible.name: text

    readonly property bool inactive: !enabled && !busy
    readonly property color foregroundColor: {
        if (inactive)
            return Theme.mutedForeground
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
            if (control.inactive)
                return control.variant === "link" || control.variant === "plain" ? Theme.transparent
                                                                                  : Theme.background
            switch (control.variant) {
            case "primary": return Theme.primary
            case "destructive": return Theme.destructive
            case "outline": return control.down ? Theme.accent : Theme.background
            case "plain": return control.down || control.hovered ? Theme.accent : Theme.transparent
            default: return Theme.transparent
            }
        }
        border.width: control.variant === "outline"
                      || (control.inactive && control.variant !== "link" && control.variant !== "plain")
                      ? Theme.borderWidth : 0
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
            size: Theme.iconSize
            color: control.foregroundColor
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: label
            // Wrapped, in lines of about equal length (kit/line_balance.h).
            width: LineBalance.width(text, font, Math.min(implicitWidth, control.width
                                                          - 2 * control.horizontalPadding
                                                          - control.glyphWidth))
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: control.text
            textFormat: Text.PlainText
            font.family: Theme.textFamily
            font.pixelSize: Theme.fontBody
            font.weight: Theme.weightMedium
            font.underline: control.variant === "link" && control.hovered
            color: control.foregroundColor
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    // Made only while busy: most buttons never are, and a spinner is some fifteen objects.
    Loader {
        anchors.centerIn: parent
        active: control.busy
        sourceComponent: Spinner {
            name: control.busyName
            size: Theme.spinnerSize
            color: control.foregroundColor
        }
    }
}
