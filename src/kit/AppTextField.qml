import QtQuick
import Narvex.Kit

// One-line text input with a leading icon. `masked` hides every character as "•"; `keyboard`
// is "text", "email" or "number"; `submitted` fires on the keyboard's submit key.
FocusScope {
    id: field
    property alias text: input.text
    property string placeholderText
    property string leadingIcon: ""
    property bool masked: false
    property string keyboard: "text"
    signal submitted

    implicitWidth: Math.max(input.contentWidth, placeholder.implicitWidth) + input.leftPadding
                   + input.rightPadding
    implicitHeight: Theme.controlHeight

    Rectangle {
        anchors.fill: parent
        radius: Theme.radius
        color: Theme.background
        border.width: input.activeFocus ? Theme.focusRingWidth : Theme.borderWidth
        border.color: input.activeFocus ? Theme.ring : Theme.input
    }

    TextInput {
        id: input
        anchors.fill: parent
        focus: true
        activeFocusOnTab: true
        verticalAlignment: TextInput.AlignVCenter
        leftPadding: field.leadingIcon !== "" ? Theme.controlHeight - 4 : Theme.spacingMedium
        rightPadding: Theme.spacingMedium
        clip: true
        selectByMouse: true
        font.pixelSize: Theme.fontBody
        color: Theme.foreground
        selectionColor: Theme.ring
        selectedTextColor: Theme.foreground
        echoMode: field.masked ? TextInput.Password : TextInput.Normal
        passwordCharacter: "•"
        passwordMaskDelay: 0
        inputMethodHints: {
            switch (field.keyboard) {
            case "email": return Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            case "number": return Qt.ImhDigitsOnly
            default: return field.masked ? Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                                         : Qt.ImhNone
            }
        }
        Accessible.name: field.placeholderText
        onAccepted: field.submitted()
    }

    Text {
        id: placeholder
        x: input.leftPadding
        width: field.width - input.leftPadding - input.rightPadding
        anchors.verticalCenter: parent.verticalCenter
        text: field.placeholderText
        textFormat: Text.PlainText
        font: input.font
        color: Theme.mutedForeground
        elide: Text.ElideRight
        visible: !input.length && !input.preeditText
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
}
