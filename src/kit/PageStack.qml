import QtQuick
import Narvex

// The page stack: a pushed page slides in from the trailing edge and a popped one slides back.
// Pages are compiled when first shown, by URL. Only the top page stays visible once a slide has
// ended, so screen readers and the keyboard see one screen.
FocusScope {
    id: stack
    property string initialItem
    readonly property Item currentItem: pages.length > 0 ? pages[pages.length - 1] : null
    property var pages: []

    readonly property real direction: LayoutMirroring.enabled ? -1 : 1

    function create(url, properties, index) {
        const component = Qt.createComponent(url)
        if (component.status !== Component.Ready) {
            console.error("Cannot load " + url + ": " + component.errorString())
            return null
        }
        const page = component.createObject(stack, properties)
        if (!page) {
            console.error("Cannot create " + url + ": " + component.errorString())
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

    function show(page) {
        page.visible = true
        page.focus = true
    }

    // Replaces every page with a new one, at once.
    function replace(url, properties) {
        slide.complete()
        const page = create(url, properties || {}, 0)
        if (!page)
            return null
        const old = pages
        pages = [page]
        show(page)
        page.x = 0
        for (const p of old)
            p.destroy()
        return page
    }

    function push(url, properties) {
        slide.complete()
        const page = create(url, properties || {}, pages.length)
        if (!page)
            return null
        const below = currentItem
        pages = pages.concat([page])
        show(page)
        slide.run(page, direction * width, below, -direction * width, false)
        return page
    }

    function pop() {
        if (pages.length < 2)
            return null
        slide.complete()
        const top = currentItem
        pages = pages.slice(0, -1)
        show(currentItem)
        slide.run(currentItem, -direction * width, top, direction * width, true)
        return top
    }

    ParallelAnimation {
        id: slide
        property Item leaving: null
        property bool dropLeaving: false

        function run(entering, enterFrom, leaving, leaveTo, dropLeaving) {
            slide.leaving = leaving
            slide.dropLeaving = dropLeaving
            enter.target = entering
            enter.from = enterFrom
            exit.target = leaving
            exit.to = leaveTo
            start()
        }

        XAnimator { id: enter; to: 0; duration: Theme.animationMs; easing.type: Easing.OutCubic }
        XAnimator { id: exit; from: 0; duration: Theme.animationMs; easing.type: Easing.OutCubic }

        // Whether the slide ran out or was cut short by the next change, every page ends where
        // it belongs.
        onRunningChanged: {
            if (running || !leaving)
                return
            if (enter.target)
                enter.target.x = 0
            if (dropLeaving) {
                leaving.destroy()
            } else {
                leaving.visible = false
                leaving.x = 0
            }
            leaving = null
            enter.target = null
            exit.target = null
        }
    }

    Component.onCompleted: if (initialItem !== "") replace(initialItem, {})
}
