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

    // A label too long for its half wraps (large text on a narrow phone); the control grows.
    readonly property real labelHeight: {
        let tallest = 0
        for (let i = 0; i < repeater.count; ++i) {
            const tab = repeater.itemAt(i)
            if (tab)
                tallest = Math.max(tallest, tab.labelHeight)
        }
        return tallest
    }
    implicitHeight: Math.max(Theme.controlHeight, labelHeight + 2 * row.anchors.margins + Theme.spacing)
    radius: Theme.radius
    color: Theme.muted
    // A tab list: screen readers say which tab of how many.
    Accessible.role: Accessible.PageTabList

    Row {
        id: row
        anchors.fill: parent
        anchors.margins: 4
        spacing: 4
        Repeater {
            id: repeater
            model: tabs.tabs
            delegate: Clickable {
                id: tab
                required property var modelData
                readonly property bool selected: modelData.value === tabs.current
                readonly property real labelHeight: label.implicitHeight
                width: (row.width - row.spacing * (tabs.tabs.length - 1)) / tabs.tabs.length
                height: row.height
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
                }
                FocusRing {
                    anchors.margins: 0
                    radius: Theme.radius - 2
                    visible: tab.visualFocus
                }
                Text {
                    id: label
                    anchors.centerIn: parent
                    width: parent.width - 2 * Theme.spacingSmall
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: tab.modelData.label
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontBody
                    font.weight: Font.Medium
                    color: tab.selected ? Theme.foreground : Theme.mutedForeground
                }
            }
        }
    }
}
