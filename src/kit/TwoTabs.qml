import QtQuick
import Narvex.Kit

// Two-tab control. `tabs` holds two {label, value} entries; `current` is the selected value and
// `chosen(value)` fires on a tap, the keyboard or a screen reader's press. It shows no page of
// its own.
Rectangle {
    id: tabs
    property var tabs: []
    property string current
    signal chosen(string value)

    implicitHeight: Theme.controlHeight
    radius: Theme.radius
    color: Theme.muted

    Row {
        id: row
        anchors.fill: parent
        anchors.margins: 4
        spacing: 4
        Repeater {
            model: tabs.tabs
            delegate: Clickable {
                id: tab
                required property var modelData
                readonly property bool selected: modelData.value === tabs.current
                width: (row.width - row.spacing * (tabs.tabs.length - 1)) / tabs.tabs.length
                height: row.height
                objectName: "tab_" + modelData.value
                onClicked: tabs.chosen(tab.modelData.value)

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
                    anchors.centerIn: parent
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
