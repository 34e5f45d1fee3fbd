import QtQuick
import Narvex.Kit

// The page stack: a pushed page slides in from the trailing edge and a popped one slides back;
// where the user asked for less motion the page on top fades in or out in place instead.
// A page is given as a Component, or by URL to compile it only when first shown. Only the top
// page stays visible once a slide has ended, so screen readers and the keyboard see one screen. A pushed page goes back by a drag
// from the leading edge (the page follows the finger, and completes the slide past a share of
// the width or when flung, or springs back), by Escape or by the Back key. A dialog that is open
// takes those keys itself.
FocusScope {
    id: stack
    property var initialItem: null
    readonly property Item currentItem: pages.length > 0 ? pages[pages.length - 1] : null
    property var pages: []

    readonly property real direction: LayoutMirroring.enabled ? -1 : 1

    function create(source: var, properties: var, index: int): Item {
        const component = typeof source.createObject === "function" ? source
                                                                   : Qt.createComponent(source)
        if (component.status !== Component.Ready) {
            console.error("Cannot load " + source + ": " + component.errorString())
            return null
        }
        const page = component.createObject(stack, properties)
        if (!page) {
            console.error("Cannot create " + source + ": " + component.errorString())
            return null
        }
        page.width = Qt.binding(() => stack.width)
        page.height = Qt.binding(() => stack.height)
        if ("stack" in page) {
            page.stack = stack
            page.stackIndex = index
        }
        return page
    }

    function show(page: Item) {
        page.visible = true
        // A new screen's focus goes to its first control; one that comes back keeps its own. The
        // first screen of a window that is not active yet takes the focus itself when the window
        // does, so that a screen reader says its name first (BasePage moves it on).
        // Any page may be shown; only the kit's screens place their focus (members a plain Item
        // lacks, hence unchecked).
        const window = stack.Window.window
        if ("placeFocus" in page && !page.focusPlaced && window && window.active) { // qmllint disable type
            page.focusPlaced = true // qmllint disable type
            page.placeFocus() // qmllint disable type
        }
        page.focus = true
    }

    // Replaces every page with a new one, at once.
    function replace(source: var, properties: var): Item {
        slide.complete()
        const page = create(source, properties || {}, 0)
        if (!page)
            return null
        const old = pages
        for (const p of old)
            p.leaving = true
        pages = [page]
        show(page)
        page.x = 0
        for (const p of old)
            p.destroy()
        return page
    }

    function push(source: var, properties: var): Item {
        slide.complete()
        const page = create(source, properties || {}, pages.length)
        if (!page)
            return null
        const below = currentItem
        pages = pages.concat([page])
        show(page)
        slide.run(page, direction * width, below, -direction * width, false)
        return page
    }

    function pop(): Item {
        if (pages.length < 2)
            return null
        slide.complete()
        const top = currentItem
        top.leaving = true
        pages = pages.slice(0, -1)
        show(currentItem)
        slide.run(currentItem, -direction * width, top, direction * width, true)
        return top
    }

    // Focus that falls back to the window (a dialog has closed) returns to the top page, so the
    // keys that go back keep working.
    Connections {
        target: stack.Window.window
        function onActiveFocusItemChanged() {
            const window = stack.Window.window
            if (window && window.activeFocusItem === window.contentItem)
                stack.forceActiveFocus()
        }
    }

    Keys.onPressed: (event) => {
        if ((event.key === Qt.Key_Escape || event.key === Qt.Key_Back) && pages.length > 1) {
            event.accepted = true
            pop()
        }
    }

    // The back swipe moves the top page with the finger and the page below along with it.
    QtObject {
        id: swipeBack
        property Item top: null
        property Item below: null

        function begin() {
            slide.complete()
            top = stack.currentItem
            below = stack.pages[stack.pages.length - 2]
            below.visible = true
        }
        function follow(dx: real) {
            if (!top)
                return
            const moved = Math.max(0, dx * stack.direction)
            top.x = stack.direction * moved
            below.x = top.x - stack.direction * stack.width
        }
        function end(velocity: real) {
            if (!top)
                return
            const moved = top.x * stack.direction
            const fling = velocity * stack.direction
            if (moved > stack.width * Theme.backSwipeShare || fling > Theme.backSwipeSpeed) {
                const leaving = top
                leaving.leaving = true
                stack.pages = stack.pages.slice(0, -1)
                stack.show(below)
                slide.run(below, below.x, leaving, stack.direction * stack.width, true, leaving.x)
            } else {
                // Let go too early: the page slides back in place and the one below hides again.
                slide.run(top, top.x, below, -stack.direction * stack.width, false, below.x)
            }
            top = null
            below = null
        }
    }

    Item {
        id: edge
        z: 1
        visible: stack.pages.length > 1
        width: Theme.edgeSwipeWidth
        height: stack.height
        x: stack.direction > 0 ? 0 : stack.width - width
        DragHandler {
            id: swipe
            objectName: "backSwipe"
            target: null
            yAxis.enabled: false
            property real velocity: 0
            // A drag that starts under a modal dialog's backdrop reaches this handler too (see
            // Modality); the page stays where it is.
            property bool covered: false
            onActiveChanged: {
                if (active) {
                    covered = Modality.covers(edge)
                    if (covered)
                        return
                    velocity = 0
                    swipeBack.begin()
                } else if (!covered) {
                    swipeBack.end(velocity)
                }
            }
            onTranslationChanged: if (active && !covered) swipeBack.follow(translation.x)
            onCentroidChanged: if (active) velocity = centroid.velocity.x
        }
    }

    ParallelAnimation {
        id: slide
        property Item leaving: null
        property bool dropLeaving: false

        function run(entering: Item, enterFrom: real, leaving: Item, leaveTo: real, dropLeaving: bool, leaveFrom: var) {
            slide.leaving = leaving
            slide.dropLeaving = dropLeaving
            enter.target = entering
            enter.from = enterFrom
            exit.target = leaving
            exit.from = leaveFrom === undefined ? 0 : leaveFrom
            // Less motion: the page coming in is put in place at once (the slides take no time),
            // the one going stays where it is, and the one on top fades: a page pushed in, a
            // page going back out. A page dragged back and let go too early is on top already.
            exit.to = Theme.reduceMotion ? exit.from : leaveTo
            const pushed = leaveFrom === undefined && !dropLeaving
            fade.target = dropLeaving ? leaving : entering
            fade.from = Theme.reduceMotion && pushed ? 0 : 1
            fade.to = Theme.reduceMotion && dropLeaving ? 0 : 1
            fade.target.opacity = fade.from
            start()
        }

        XAnimator { id: enter; to: 0; duration: Theme.animationMs; easing.type: Easing.OutCubic }
        XAnimator { id: exit; duration: Theme.animationMs; easing.type: Easing.OutCubic }
        OpacityAnimator {
            id: fade
            duration: Theme.reduceMotion ? Theme.crossFadeMs : 0
        }

        // Whether the slide ran out or was cut short by the next change, every page ends where
        // it belongs.
        onRunningChanged: {
            if (running || !leaving)
                return
            if (enter.target) {
                enter.target.x = 0
                enter.target.opacity = 1
            }
            leaving.opacity = 1
            if (dropLeaving) {
                leaving.destroy()
            } else {
                leaving.visible = false
                leaving.x = 0
            }
            leaving = null
            enter.target = null
            exit.target = null
            fade.target = null
        }
    }

    Component.onCompleted: if (initialItem) replace(initialItem, {})
}
