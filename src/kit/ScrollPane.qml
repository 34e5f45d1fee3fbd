import QtQuick
import Narvex.Kit

// A screen's body that scrolls once its content is taller than the room it has. Fill the page
// with it (it reaches the window's bottom edge): it stops above the on-screen keyboard and
// returns when the keyboard goes down; its content scrolls behind the home indicator and stops
// above it. It keeps in view the control that takes the keyboard's focus (by Tab or a tap) with
// the button that submits it, and whatever `reveal` is asked to show (an error that appears).
Flickable {
    id: pane

    // The room the keyboard takes, followed in one place so that the view first notes where it
    // rests, then shrinks (which reveals the focused field), and on the way down returns.
    property real keyboardRoom: 0
    Component.onCompleted: keyboardRoom = WindowInsets.keyboard
    property real restingY: 0

    anchors.bottomMargin: keyboardRoom
    contentWidth: width
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    topMargin: 0
    bottomMargin: keyboardRoom > 0 ? 0 : WindowInsets.bottom

    Connections {
        target: WindowInsets
        function onKeyboardChanged() {
            const wasUp = pane.keyboardRoom > 0
            const up = WindowInsets.keyboard > 0
            if (up && !wasUp)
                pane.restingY = pane.contentY
            pane.keyboardRoom = WindowInsets.keyboard
            if (wasUp && !up)
                pane.contentY = Math.max(-pane.topMargin, Math.min(pane.restingY,
                                         pane.contentHeight + pane.bottomMargin - pane.height))
        }
    }

    // The item an appearing error asked to show: shown again as the layout settles around it,
    // until the reader scrolls or the focus moves.
    property Item pending: null
    // Likewise the control the focus moved to, until the reader scrolls: content that arrives
    // above it later (a site notice, a logo) would push it out of view.
    property bool followFocus: false
    function revealWhenLaidOut(item: Item) {
        pending = item
        reveal(item, null)
    }
    // Content that grows once laid out may let the view scroll further than it could: what it
    // was asked to show is shown again (the error, or the focused field above the keyboard).
    onContentHeightChanged: {
        if (pending)
            reveal(pending, null)
        else if (keyboardRoom > 0 || followFocus)
            revealAfterLayout.restart()
    }
    // Not inside the height's own change: placing the form there would change it again.
    Timer {
        id: revealAfterLayout
        interval: 0
        onTriggered: pane.revealFocus()
    }
    onMovementStarted: {
        pending = null
        followFocus = false
    }

    // Scrolls as little as needed so that `item` (and `companion`, if given) is in view.
    function reveal(item: Item, companion: Item) {
        if (!item || !item.visible || !holds(item))
            return
        // Positioners place their children when they are polished, before the next frame: a
        // field that just appeared or moved is measured where it will be drawn, not where it
        // stood.
        settleLayout(item)
        if (companion)
            settleLayout(companion)
        const gap = Theme.spacingMedium
        const first = item.mapToItem(contentItem, 0, 0, item.width, item.height)
        let top = first.y
        let bottom = first.y + first.height
        if (companion && companion.visible && holds(companion)) {
            const second = companion.mapToItem(contentItem, 0, 0, companion.width, companion.height)
            top = Math.min(top, second.y)
            bottom = Math.max(bottom, second.y + second.height)
        }
        let y = contentY
        // What the home indicator covers (the content's own bottom margin) is not in view.
        const shown = height - (keyboardRoom > 0 ? 0 : bottomMargin)
        if (bottom + gap > y + shown)
            y = bottom + gap - shown
        if (top - gap < y)
            y = top - gap
        contentY = Math.max(-topMargin, Math.min(y, contentHeight + bottomMargin - height))
    }
    function settleLayout(item: Item) {
        for (let p = item.parent; p && p !== pane.contentItem; p = p.parent)
            p.ensurePolished()
    }
    function holds(item: Item): bool {
        for (let p = item; p; p = p.parent) {
            if (p === pane.contentItem)
                return true
        }
        return false
    }
    // The control that has the focus, with the button that submits it when it is a field.
    function revealFocus() {
        const window = pane.Window.window
        const item = window ? window.activeFocusItem : null
        if (!item || !holds(item))
            return
        for (let p = item; p && p !== pane.contentItem; p = p.parent) {
            // A control tapped is under the finger already; scrolling now would move it away
            // from the finger and cancel the tap.
            if (p.focusFromPointer === true)
                return
            if (p.submitButton !== undefined) {
                reveal(p, p.submitButton)
                return
            }
        }
        reveal(item, null)
    }

    Connections {
        target: pane.Window.window
        function onActiveFocusItemChanged() {
            pane.pending = null
            pane.followFocus = true
            pane.revealFocus()
        }
    }
    // The keyboard coming up or going down, a rotation: the focused control stays in view, and
    // a view taller than before gives back the room it scrolled for.
    // Clamped at once rather than by returnToBounds(), whose animation would run on and undo a
    // scroll made meanwhile (the keyboard going down and up again between two fields).
    onHeightChanged: {
        if (contentY > Math.max(-topMargin, contentHeight + bottomMargin - height))
            contentY = Math.max(-topMargin, contentHeight + bottomMargin - height)
        revealFocus()
        if (pending)
            reveal(pending, null)
    }
}
