import QtQuick
import Narvex
import Narvex.Kit

// The update offer both screens show. Its download button closes the dialog first, then asks for the
// download; the caller opens the address outside the app.
ModalDialog {
    id: dialog
    objectName: "updateDialog"
    property var info
    signal downloadRequested(string url)

    title: Texts.newVersionFound
    closeName: Texts.close

    Label {
        objectName: "updateText"
        text: Texts.versions(dialog.info.latestVersion, dialog.info.currentVersion)
        width: parent.width
    }

    actions: [
        AppButton {
            objectName: "laterButton"
            variant: "outline"
            text: Texts.later
            onClicked: dialog.close()
        },
        AppButton {
            objectName: "downloadButton"
            variant: "primary"
            text: Texts.downloadUpdate
            visible: dialog.info.downloadUrl !== ""
            onClicked: {
                const url = dialog.info.downloadUrl
                dialog.close()
                dialog.downloadRequested(url)
            }
        }
    ]

    onClosed: destroy()
}
