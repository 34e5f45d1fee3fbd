pragma Singleton
import QtQuick

// Opens the update offer over a screen. The dialog is compiled when first offered, so the
// screens that may offer it do not load the popup machinery with themselves.
QtObject {
    function show(screen: Item, info: var, download: var) {
        const component = Qt.createComponent("qrc:/Narvex/pages/UpdateDialog.qml")
        const dialog = component.createObject(screen, { info: info })
        if (!dialog) {
            console.error("Cannot show the update offer: " + component.errorString())
            return
        }
        // createObject() gives a plain QObject to qmllint (Qt 6.4 has no typed way to say more).
        dialog.downloadRequested.connect(download) // qmllint disable type
        dialog.open()
    }
}
