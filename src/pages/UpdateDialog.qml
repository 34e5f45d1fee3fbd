import QtQuick
import Narvex
import Narvex.Kit

// The update offer both screens show. "下载更新" closes the dialog first, then asks for the
// download; the caller opens the address outside the app.
ModalDialog {
    id: dialog
    objectName: "updateDialog"
    property var info
    signal downloadRequested(string url)

    title: "发现新版本"

    Label {
        objectName: "updateText"
        text: "最新版本: " + dialog.info.latestVersion + "\n当前版本: " + dialog.info.currentVersion
        description: "update versions"
        width: parent.width
    }

    actions: [
        AppButton {
            objectName: "laterButton"
            variant: "outline"
            text: "稍后"
            onClicked: dialog.close()
        },
        AppButton {
            objectName: "downloadButton"
            variant: "primary"
            text: "下载更新"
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
