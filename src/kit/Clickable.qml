import QtQuick
import Narvex.Kit

// What every kit button does, whatever it looks like: a tap, the space, enter or return key
// once it has keyboard focus, and a screen reader's press all end in `clicked`. `down` and
// `hovered` drive the looks. A tap takes the focus (so a field being edited lets go of it) but
// only focus that came from the keyboard shows as `visualFocus`. With `interactive` false it is
// inert (an information row); `busy` is what a screen reader hears while it works (through the
// kit's accessibility, kit/accessibility.h, which reads both).
Item {
    id: control
    signal clicked

    property bool interactive: true
    property bool busy: false
    readonly property bool down: (tap.pressed && !tap.covered) || keyDown
    readonly property bool hovered: hover.hovered
    readonly property bool visualFocus: activeFocus && !focusFromPointer
    property bool keyDown: false
    property bool focusFromPointer: false
    // Where the focus goes when this control is hidden or disabled while it holds it (a send
    // control that starts counting down, a button that turns busy): the next control in the Tab
    // order unless the caller names a better one.
    property Item focusHandOff: null

    activeFocusOnTab: interactive
    Accessible.role: Accessible.Button
    Accessible.focusable: interactive
    // The screen reader's press acts on what its cursor is on: the focus goes there too, so that
    // a dialog it opens hands the focus back to it, and Tab goes on from it.
    Accessible.onPressAction: {
        if (control.enabled && control.interactive && !control.busy) {
            control.focusFromPointer = false
            control.forceActiveFocus(Qt.OtherFocusReason)
            control.clicked()
        }
    }

    function activates(key: int): bool {
        return key === Qt.Key_Space || key === Qt.Key_Return || key === Qt.Key_Enter
    }
    Keys.onPressed: (event) => {
        if (interactive && !busy && activates(event.key)) {
            if (!event.isAutoRepeat)
                keyDown = true
            event.accepted = true
        }
    }
    Keys.onReleased: (event) => {
        if (activates(event.key) && !event.isAutoRepeat && keyDown) {
            keyDown = false
            event.accepted = true
            control.clicked()
        }
    }
    onActiveFocusChanged: {
        keyDown = false
        // Disabled while busy, the focus is handed on first (handOnFocus settles the flag).
        if (!activeFocus && enabled)
            focusFromPointer = false
        // Qt gives the focus of a disabled item to the page; it goes on once Qt is done.
        // (Qt 6.4's type information makes Qt.callLater a plain property.)
        if (!activeFocus && !enabled)
            Qt.callLater(control.handOnFocus) // qmllint disable type
    }
    onEnabledChanged: keyDown = false
    // Qt 6.4 leaves the focus on an item that is hidden.
    onVisibleChanged: if (!visible && activeFocus) handOnFocus()
    function handOnFocus() {
        FocusHandOff.handOn(control, focusHandOff)
        // Handed on for good: the next time the focus comes, it is not the tap's.
        if (!activeFocus)
            focusFromPointer = false
    }

    // A finger needs a target of at least Theme.touchTarget each way: a smaller control (a tab,
    // a badge, a link) answers taps a little beyond its edges.
    Item {
        id: touchArea
        anchors.centerIn: parent
        width: Math.max(control.width, Theme.touchTarget)
        height: Math.max(control.height, Theme.touchTarget)

        TapHandler {
            id: tap
            enabled: control.interactive && !control.busy
            // A press under a modal dialog's backdrop reaches this handler too (see Modality); such
            // a press neither presses nor, when the dialog closes before the release, taps.
            property bool covered: false
            onPressedChanged: {
                if (pressed)
                    covered = Modality.covers(control)
                if (pressed && !covered && !control.activeFocus) {
                    control.focusFromPointer = true
                    control.forceActiveFocus(Qt.MouseFocusReason)
                }
            }
            onTapped: if (!covered) control.clicked()
        }
    }
    // Touch screens have no hover; the platform says whether to show it. (Qt 6.4's type
    // information declares Qt.styleHints a plain QObject, so qmllint cannot see the property.)
    HoverHandler {
        id: hover
        enabled: control.interactive && Qt.styleHints.useHoverEffects // qmllint disable type
        cursorShape: Qt.PointingHandCursor
    }
}
