import QtQuick
import Narvex.Kit

// Shows the current toast at the bottom of the window, above every page and every dialog's
// backdrop. The toast is built while one shows, not with every start, and so is the popup
// machinery it rides on.
Loader {
    anchors.fill: parent
    active: Toasts.shown
    source: "qrc:/Narvex/Kit/ToastPopup.qml"
}
