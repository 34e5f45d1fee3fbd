import QtQuick
import Narvex.Kit

// Two-tab control. `tabs` holds two {label, value} entries; `current` is the selected value and
// `chosen(value)` fires on a tap, the keyboard or a screen reader's press. It shows no page of
// its own.
Rectangle {
    id: tabs
    property var tabs: []
    property string current
    // Whether the last choice came from a tap (not the keyboard or a screen reader's press).
    property bool chosenByPointer: false
    signal chosen(string value)

    // A label is one word ("密码登录"): it is never broken. Too wide for its half (large text on a
    // narrow phone), it is drawn smaller, down to `narrowest` of the body size; past that the
    // tabs stand one above the other, each as wide as the control.
    readonly property real narrowest: 0.7
    readonly property real rowRoom: width - 2 * row.anchors.margins - 2 * Theme.spacingSmall
    readonly property real halfRoom: (rowRoom - row.spacing) / 2 - Theme.spacingSmall
    readonly property real widestLabel: {
        let widest = 0
        for (let i = 0; i < repeater.count; ++i) {
            const tab = repeater.itemAt(i)
            if (tab)
                widest = Math.max(widest, tab.labelWidth)
        }
        return widest
    }
    readonly property bool stacked: widestLabel * narrowest > halfRoom
    readonly property real shrink: Math.min(1, (stacked ? rowRoom : halfRoom) / Math.max(1, widestLabel))
    // Before the control has its width and its labels are measured, the body size: the first
    // layout then opens no other size of the face.
    readonly property int labelSize: rowRoom > 0 && widestLabel > 0 ? Math.floor(Theme.fontBody * shrink)
                                                                    : Theme.fontBody
    implicitHeight: stacked ? 2 * Theme.controlHeight + row.spacing + 2 * row.anchors.margins
                            : Theme.controlHeight
    radius: Theme.radius
    color: Theme.muted
    // A tab list: screen readers say which tab of how many.
    Accessible.role: Accessible.PageTabList

    Grid {
        id: row
        anchors.fill: parent
        anchors.margins: 4
        spacing: 4
        columns: tabs.stacked ? 1 : 2
        Repeater {
            id: repeater
            model: tabs.tabs
            delegate: Clickable {
                id: tab
                required property var modelData
                readonly property bool selected: modelData.value === tabs.current
                // At the body size, whatever size it is drawn at.
                readonly property real labelWidth: measure.advanceWidth
                width: tabs.stacked ? row.width : (row.width - row.spacing) / 2
                height: tabs.stacked ? (row.height - row.spacing) / 2 : row.height
                objectName: "tab_" + modelData.value
                onClicked: {
                    tabs.chosenByPointer = tab.focusFromPointer
                    tabs.chosen(tab.modelData.value)
                }

                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.label
                Accessible.selected: selected

                Rectangle {
                    anchors.fill: parent
                    radius: Theme.radius - 2
                    color: tab.selected ? Theme.background : Theme.transparent
                    border.width: tab.selected ? Theme.borderWidth : 0
                    border.color: Theme.input
                }
                FocusRing {
                    anchors.margins: 0
                    radius: Theme.radius - 2
                    visible: tab.visualFocus
                }
                TextMetrics {
                    id: measure
                    text: tab.modelData.label
                    font.family: Theme.textFamily
                    font.pixelSize: Theme.fontBody
                    font.weight: Theme.weightMedium
                }
                Text {
                    id: label
                    anchors.centerIn: parent
                    horizontalAlignment: Text.AlignHCenter
                    text: tab.modelData.label
                    textFormat: Text.PlainText
                    font.family: Theme.textFamily
                    font.pixelSize: tabs.labelSize
                    font.weight: Theme.weightMedium
                    color: tab.selected ? Theme.foreground : Theme.secondaryForeground
                }
            }
        }
    }
}
