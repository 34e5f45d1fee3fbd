import QtQuick
import Narvex.Kit

// Where the kit's announcements are spoken on Qt 6.4 (kit/announcer.h says why): an alert that
// appears with the text. It draws nothing. It stays long enough for a screen reader to ask it
// what it says after the event (a round trip on the bus takes milliseconds), then goes, so
// that a reader moving through the screen does not meet the text twice (a toast, a dialog's
// title and the error box show it themselves). One per window.
Item {
    id: speaker
    objectName: "announcement"
    property string text

    width: 1
    height: 1
    visible: false
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    Component.onCompleted: Announcer.speaker = speaker
    Connections {
        target: Announcer
        // Hidden and shown again: the same text twice is heard twice.
        function onAnnounced() {
            speaker.visible = false
            speaker.text = Announcer.text
            speaker.visible = true
            shownFor.restart()
        }
    }
    Timer {
        id: shownFor
        interval: 1500
        onTriggered: speaker.visible = false
    }
}
