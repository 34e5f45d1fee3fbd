import QtQuick
import QtQuick.Templates as T
import Narvex.Kit

// A modal dialog over the whole app on a dimmed background, with a close control in its corner;
// a tap outside closes it too. Put the body in `content` (a column: give each item
// `width: parent.width` to span it) and the buttons in `actions`.
T.Popup {
    id: dialog
    property string title
    // What a screen reader calls the close control; the caller names it.
    property string closeName
    default property alias content: body.data
    property alias actions: actionRow.data
    // What takes the focus when the dialog opens: its first action unless the caller names
    // another. The control that had the focus before gets it back when the dialog closes.
    property Item initialFocus: null
    property Item opener: null

    parent: T.Overlay.overlay
    // Centred in the part of the window that the notch, the home indicator and the keyboard
    // leave; the backdrop still covers the whole window.
    readonly property real areaWidth: parent ? parent.width - WindowInsets.left - WindowInsets.right : 0
    readonly property real areaHeight: parent ? parent.height - WindowInsets.top
                                                - WindowInsets.bottomWithKeyboard : 0
    x: Math.round(WindowInsets.left + (areaWidth - width) / 2)
    y: Math.round(WindowInsets.top + Math.max(0, (areaHeight - height) / 2))
    width: Math.min(areaWidth - 2 * Theme.spacingXLarge, Theme.overlayMaxWidth)
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: Theme.spacingXLarge

    Component.onCompleted: KitAccessibility.groupFrameOf(contentItem)
    // Whether the opener showed the keyboard's focus. Read by name: the opener is any item, and
    // only the kit's controls (Clickable) say so.
    property bool openedFromKeys: false
    onAboutToShow: {
        opener = parent ? parent.Window.activeFocusItem : null
        openedFromKeys = opener !== null && opener["visualFocus"] === true // qmllint disable type
    }
    onOpened: {
        KitAccessibility.coverChanged(parent)
        Announcer.announce(title)
        let target = initialFocus
        for (let i = 0; !target && i < actionRow.children.length; ++i) {
            const action = actionRow.children[i]
            if (action.visible && action.enabled)
                target = action
        }
        if (!target)
            target = closeButton
        // The focus ring shows only where the keyboard (or a screen reader) opened the dialog:
        // a dialog that opens by itself or from a tap takes the focus without it.
        if (!openedFromKeys && target["focusFromPointer"] !== undefined)
            target["focusFromPointer"] = true
        target.forceActiveFocus(Qt.PopupFocusReason)
    }
    // After Qt's own hand-back, which gives the focus to the window's content (the page).
    onClosed: {
        KitAccessibility.coverChanged(parent)
        if (opener && opener.visible && opener.enabled)
            opener.forceActiveFocus(Qt.PopupFocusReason)
        opener = null
    }

    T.Overlay.modal: Rectangle {
        objectName: "dialogScrim"
        color: Theme.scrim
    }

    background: Rectangle {
        radius: Theme.radiusLarge
        color: Theme.card
        border.color: Theme.border
    }

    // Built when the dialog is, not deferred: the ids inside are what lays it out.
    contentItem: Item { // qmllint disable deferred-property-id
        implicitWidth: layout.implicitWidth
        implicitHeight: layout.height
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.title

        Column {
            id: layout
            width: parent.width
            spacing: Theme.spacingLarge
            // The dialog is named by its title: read once, as the dialog's name.
            Label {
                width: parent.width
                rightPadding: Theme.controlHeight
                Accessible.ignored: true
                text: dialog.title
                font.pixelSize: Theme.fontLarge
                font.weight: Theme.weightDemiBold
            }
            Column {
                id: body
                width: parent.width
                spacing: Theme.spacing
            }
            Row {
                id: actionRow
                anchors.right: parent.right
                spacing: Theme.spacing
            }
        }

        IconButton {
            id: closeButton
            objectName: "dialogClose"
            glyph: Icons.close
            name: dialog.closeName
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: -Theme.spacingMedium
            anchors.rightMargin: -Theme.spacingMedium
            onClicked: dialog.close()
        }
    }
}
