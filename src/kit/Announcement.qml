import QtQuick
import Narvex.Kit

// Where the kit's announcements are spoken on Qt 6.4 (kit/announcer.h says why): each one a
// notification of its own that appears with its text, so that a screen reader, which reads the
// name when it gets to the event, hears each text even when the next follows at once. They draw
// nothing. Each stays long enough for a screen reader to ask it what it says (a round trip on
// the bus takes milliseconds), then goes, so that a reader moving through the screen does not
// meet the text twice (a toast, a dialog's title and the error box show it themselves). One
// per window.
Item {
    id: speaker
    objectName: "announcement"
    width: 1
    height: 1

    Component.onCompleted: Announcer.speaker = speaker
    Connections {
        target: Announcer
        function onAnnounced() {
            notification.createObject(speaker, { text: Announcer.text })
        }
    }

    Component {
        id: notification
        Item {
            id: said
            property string text
            width: 1
            height: 1
            // Shown once it is complete and in place: the showing is what is spoken.
            visible: false
            Accessible.role: Accessible.Notification
            Accessible.name: text
            Component.onCompleted: visible = true
            Timer {
                interval: 1500
                running: true
                onTriggered: {
                    said.visible = false
                    said.destroy()
                }
            }
        }
    }
}
