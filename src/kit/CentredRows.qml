import QtQuick

// Lays its children out in reading order in rows that wrap at its width, every row centred
// (a Flow cannot centre its rows). Children that are hidden or have no width take no place.
Item {
    id: rows
    property real spacing: 0
    implicitHeight: laidOutHeight
    property real laidOutHeight: 0
    property var watched: []

    function layout() {
        // A child can still report a change while this item is being torn down.
        if (!rows || !rows.children)
            return
        const list = rows.children
        const items = []
        for (let i = 0; i < list.length; ++i) {
            if (list[i] && list[i].visible && list[i].width > 0)
                items.push(list[i])
        }
        let y = 0
        let start = 0
        while (start < items.length) {
            let used = items[start].width
            let end = start + 1
            while (end < items.length && used + spacing + items[end].width <= width) {
                used += spacing + items[end].width
                ++end
            }
            let rowHeight = 0
            for (let k = start; k < end; ++k)
                rowHeight = Math.max(rowHeight, items[k].height)
            let x = Math.round((width - used) / 2)
            for (let k = start; k < end; ++k) {
                items[k].x = x
                items[k].y = y + Math.round((rowHeight - items[k].height) / 2)
                x += items[k].width + spacing
            }
            y += rowHeight + spacing
            start = end
        }
        laidOutHeight = items.length > 0 ? y - spacing : 0
    }
    onWidthChanged: layout()
    onSpacingChanged: layout()
    onChildrenChanged: {
        for (let i = 0; i < children.length; ++i) {
            const child = children[i]
            if (watched.indexOf(child) >= 0)
                continue
            watched.push(child)
            child.widthChanged.connect(rows.layout)
            child.heightChanged.connect(rows.layout)
            child.visibleChanged.connect(rows.layout)
        }
        watched = watched.filter(child => {
            for (let i = 0; i < children.length; ++i) {
                if (children[i] === child)
                    return true
            }
            return false
        })
        layout()
    }
}
