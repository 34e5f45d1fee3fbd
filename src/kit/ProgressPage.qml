import QtQuick
import Narvex.Kit

// An otherwise empty page with a progress indicator in its centre.
BasePage {
    objectName: "progressPage"
    title: "加载中"
    Spinner {
        objectName: "progressIndicator"
        anchors.centerIn: parent
        size: Theme.spinnerSizeLarge
    }
}
