import QtQuick
import Narvex

// Shows the current toast at the bottom of the window, above every page and dialog. The toast
// is built while one shows, not with every start.
Loader {
    anchors.fill: parent
    z: 1000
    active: Toasts.shown

    sourceComponent: Item {
        Rectangle {
            objectName: "toast"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: Theme.spacingXLarge * 2
            width: Math.min(parent.width - 2 * Theme.spacingLarge, 420)
            height: text.implicitHeight + 2 * Theme.spacingMedium
            radius: Theme.radius
            color: Toasts.error ? Theme.destructive : Theme.card
            border.width: 1
            border.color: Toasts.error ? Theme.destructive : Theme.border

            Accessible.role: Accessible.AlertMessage
            Accessible.name: Toasts.text
            Accessible.description: "toast"

            Label {
                id: text
                objectName: "toastText"
                anchors.fill: parent
                anchors.margins: Theme.spacingMedium
                verticalAlignment: Text.AlignVCenter
                text: Toasts.text
                description: "toast"
                color: Toasts.error ? Theme.destructiveForeground : Theme.foreground
            }
        }
    }
}
