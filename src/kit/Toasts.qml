pragma Singleton
import QtQuick
import Narvex.Kit

// The one toast of the app: a new one replaces the shown one; each goes after five seconds.
QtObject {
    id: toasts
    property string text
    property bool error: false
    property bool shown: false
    property int serial: 0

    // Every toast is spoken as it shows, the one that replaces another too.
    function show(message: string, isError: bool) {
        Announcer.announce(message)
        text = message
        error = isError === true
        shown = true
        serial += 1
        timer.restart()
    }
    function dismiss() {
        shown = false
        timer.stop()
    }

    readonly property Timer timer: Timer {
        interval: Theme.toastMs
        onTriggered: toasts.shown = false
    }
}
