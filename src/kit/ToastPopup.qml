import QtQuick
import QtQuick.Templates as T
import Narvex.Kit

// The toast itself: a popup of its own so that it stands above a modal dialog's backdrop, which
// covers everything outside the popup layer. It takes neither focus nor presses outside itself.
Item {
    T.Popup {
        Component.onCompleted: KitAccessibility.groupFrameOf(contentItem)
        id: popup
        parent: T.Overlay.overlay
        visible: true
        modal: false
        focus: false
        z: 1000
        closePolicy: T.Popup.NoAutoClose
        x: Math.round(WindowInsets.left + ((parent ? parent.width : 0) - WindowInsets.left
                                           - WindowInsets.right - width) / 2)
        // Above the home indicator and the keyboard, inside the side margins: a toast the user
        // cannot see tells them nothing.
        y: (parent ? parent.height : 0) - height
           - Math.max(Theme.spacingXLarge * 2, WindowInsets.bottomWithKeyboard + Theme.spacingLarge)
        width: Math.min((parent ? parent.width : 0) - 2 * Theme.spacingLarge - WindowInsets.left
                        - WindowInsets.right, Theme.overlayMaxWidth)
        padding: 0
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        // No enter or exit transition: the toast appears and goes at once, as before.
        enter: null
        exit: null

        background: Item {
            // A soft shadow: two layers below the surface, a little lower and wider.
            Rectangle {
                anchors.fill: parent
                anchors.topMargin: 2
                anchors.bottomMargin: -4
                anchors.leftMargin: -2
                anchors.rightMargin: -2
                radius: Theme.radius + 2
                color: Theme.shadow
                opacity: 0.5
            }
            Rectangle {
                anchors.fill: parent
                anchors.topMargin: 1
                anchors.bottomMargin: -2
                radius: Theme.radius + 1
                color: Theme.shadow
            }
            Rectangle {
                objectName: "toast"
                anchors.fill: parent
                radius: Theme.radius
                color: Toasts.error ? Theme.destructive : Theme.toastSurface
                border.width: Theme.borderWidth
                border.color: Theme.toastEdge
            }
        }

        // Built with the popup, not deferred: the ids inside are what lays it out.
        contentItem: Item { // qmllint disable deferred-property-id
            implicitHeight: text.implicitHeight + 2 * Theme.spacingMedium
            // Spoken as it shows through the kit's announcement (Toasts.show); here it is read
            // where it stands, once: not an alert of its own, and its label ignored.
            Accessible.role: Accessible.StaticText
            Accessible.name: Toasts.text

            Label {
                id: text
                objectName: "toastText"
                anchors.fill: parent
                anchors.margins: Theme.spacingMedium
                verticalAlignment: Text.AlignVCenter
                text: Toasts.text
                Accessible.ignored: true
                color: Toasts.error ? Theme.destructiveForeground : Theme.toastForeground
            }
        }
    }
}
