import QtQuick
import Narvex.Kit

// An otherwise empty page with a progress indicator in its centre.
BasePage {
    id: page
    objectName: "progressPage"
    // The caller titles the page; the indicator is read out by the same words.
    Spinner {
        name: page.title
        objectName: "progressIndicator"
        anchors.centerIn: parent
        size: Theme.spinnerSizeLarge
    }
}
