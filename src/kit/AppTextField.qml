import QtQuick
import QtQuick.Templates as T
import Narvex

// One-line text input with a leading icon. `masked` hides every character as "•"; `keyboard`
// is "text", "email" or "number"; `submitted` fires on the keyboard's submit key.
T.TextField {
    id: field
    property string leadingIcon: ""
    property bool masked: false
    property string keyboard: "text"
    signal submitted

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding,
                            placeholder.implicitWidth + leftPadding + rightPadding)
    implicitHeight: Theme.controlHeight
    verticalAlignment: TextInput.AlignVCenter
    leftPadding: leadingIcon !== "" ? Theme.controlHeight - 4 : Theme.spacingMedium
    rightPadding: Theme.spacingMedium
    font.pixelSize: Theme.fontBody
    color: Theme.foreground
    placeholderTextColor: Theme.mutedForeground
    selectionColor: Theme.ring
    selectedTextColor: Theme.foreground
    echoMode: masked ? TextInput.Password : TextInput.Normal
    passwordCharacter: "•"
    passwordMaskDelay: 0
    inputMethodHints: {
        switch (keyboard) {
        case "email": return Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        case "number": return Qt.ImhDigitsOnly
        default: return masked ? Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText : Qt.ImhNone
        }
    }
    Accessible.name: placeholderText
    onAccepted: submitted()

    Text {
        id: placeholder
        x: field.leftPadding
        width: field.width - field.leftPadding - field.rightPadding
        anchors.verticalCenter: parent.verticalCenter
        text: field.placeholderText
        textFormat: Text.PlainText
        font: field.font
        color: field.placeholderTextColor
        elide: Text.ElideRight
        visible: !field.length && !field.preeditText
        Accessible.ignored: true
    }

    Icon {
        visible: field.leadingIcon !== ""
        icon: field.leadingIcon
        color: Theme.mutedForeground
        anchors.left: parent.left
        anchors.leftMargin: Theme.spacingMedium - 2
        anchors.verticalCenter: parent.verticalCenter
    }

    background: Rectangle {
        radius: Theme.radius
        color: Theme.background
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? Theme.ring : Theme.input
    }
}
