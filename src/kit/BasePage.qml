import QtQuick
import Narvex.Kit

// A screen: the theme's background. Its `title` is what the screen's heading says, and the name
// of the pane that holds its controls: a screen reader names the screen as the focus enters it.
// The screen never keeps the focus itself (a reader would land on a pane): its first control
// takes it. `stack` and `stackIndex` are set by the PageStack that shows it.
FocusScope {
    id: page
    property string title
    property PageStack stack: null
    property int stackIndex: 0
    // Set by the stack the moment the page is popped or replaced, while it may still slide
    // away: its state then answers nothing more.
    property bool leaving: false
    // Set by the stack once it placed the focus in this screen.
    property bool focusPlaced: false

    Accessible.role: Accessible.Pane
    Accessible.name: title

    // The screen's first control becomes its focus before the screen takes it, so that the focus
    // goes there straight and no reader lands on the pane on the way. One of the kit's own
    // controls: a text field that takes the focus by itself opens the phone's keyboard. Not a
    // tab: Orca reads a tab without the screen around it, and the screen's name would go unheard.
    function holds(item: Item): bool {
        for (let p = item.parent; p; p = p.parent) {
            if (p === page)
                return true
        }
        return false
    }

    function placeFocus() {
        let item = page
        let found = null
        for (let i = 0; i < 200 && !found; ++i) {
            item = item.nextItemInFocusChain(true)
            if (!item || item === page || !page.holds(item))
                return
            if (item["focusFromPointer"] !== undefined && item.visible && item.enabled
                    && item.Accessible.role !== Accessible.PageTab)
                found = item
        }
        if (!found)
            return
        // No ring: the user did not move the focus there.
        if (found["focusFromPointer"] !== undefined)
            found["focusFromPointer"] = true
        if (page.activeFocus)
            found.forceActiveFocus(Qt.OtherFocusReason)
        else
            FocusHandOff.placeWithin(page, found)
    }

    // A focus that fell back to the screen itself (its control went, a dialog closed) moves on.
    function placeFocusIfHeld() {
        if (page.Window.activeFocusItem === page)
            page.placeFocus()
    }
    onActiveFocusChanged: if (activeFocus) Qt.callLater(page.placeFocusIfHeld) // qmllint disable type

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }
}
