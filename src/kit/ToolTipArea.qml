import QtQuick

// A tooltip for its parent while `shown`. It is built when first shown, so the popup machinery
// loads the first time a tooltip is needed, not with every control that may show one.
Loader {
    id: area
    property string text
    property bool shown: false

    anchors.fill: parent
    active: shown && text !== ""
    source: "qrc:/Narvex/Kit/AppToolTip.qml"
    onLoaded: {
        item.text = Qt.binding(() => area.text)
        item.visible = true
    }
}
