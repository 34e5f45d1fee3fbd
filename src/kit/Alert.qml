import QtQuick
import Narvex.Kit

// An alert box: "info" or "destructive", with an icon and plain text.
Rectangle {
    id: alert
    property string kind: "info"
    property string text
    readonly property color tone: kind === "destructive" ? Theme.destructiveText : Theme.foreground

    implicitHeight: Math.max(icon.implicitHeight, label.implicitHeight) + 2 * Theme.spacingMedium
    radius: Theme.radius
    color: kind === "destructive" ? Qt.rgba(Theme.destructive.r, Theme.destructive.g,
                                            Theme.destructive.b, 0.08) : Theme.background
    border.width: Theme.borderWidth
    border.color: kind === "destructive" ? Theme.destructiveText : Theme.border

    Icon {
        id: icon
        x: Theme.spacingMedium
        y: Theme.spacingMedium
        icon: alert.kind === "destructive" ? Icons.alert : Icons.info
        size: Theme.iconSize
        color: alert.tone
    }
    Label {
        id: label
        x: icon.x + icon.implicitWidth + Theme.spacingMedium
        y: Theme.spacingMedium + Math.max(0, (icon.implicitHeight - implicitHeight) / 2)
        width: alert.width - x - Theme.spacingMedium
        text: alert.text
        color: alert.tone
    }
}
