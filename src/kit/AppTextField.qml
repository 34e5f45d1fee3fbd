import QtQuick
import Narvex.Kit

// One-line text input with a leading icon. `masked` hides every character as "•"; `keyboard`
// is "text", "email" or "number"; `submitted` fires on the keyboard's submit key, unless
// `nextField` names where that key moves on to.
FocusScope {
    id: field
    property alias text: input.text
    property string placeholderText
    property string leadingIcon: ""
    property bool masked: false
    property string keyboard: "text"
    // The button that submits this field: kept in view beside it while the keyboard is up.
    property Item submitButton: null
    // Where the focus goes when this field is hidden while it holds it: the next control in the
    // Tab order unless the caller names another. (Qt 6.4 leaves the focus on a hidden field, and
    // what is typed goes into it.)
    property Item focusHandOff: null
    // The field that the keyboard's Return moves on to, as iOS's "next" key does, instead of
    // submitting: a field with another after it in the same form.
    property Item nextField: null
    signal submitted

    onVisibleChanged: if (!visible && activeFocus) FocusHandOff.handOn(field, focusHandOff)

    // Where the text starts: after the icon, so that text scrolled sideways never runs under it.
    readonly property real textLeft: leadingIcon !== "" ? icon.x + icon.width + Theme.spacing
                                                          : Theme.spacingMedium
    readonly property real textRight: Theme.spacingMedium

    implicitWidth: Math.max(input.contentWidth, placeholder.implicitWidth) + textLeft + textRight
    // The narrowest the field may be and still show its whole placeholder, drawn as small as it
    // may be: what a control beside it must leave.
    readonly property real narrowestWidth: Math.ceil(placeholderMeasure.advanceWidth * placeholder.narrowest)
                                           + textLeft + textRight
    implicitHeight: Theme.controlHeight

    Rectangle {
        anchors.fill: parent
        radius: Theme.radius
        color: Theme.background
        border.width: input.activeFocus ? Theme.focusRingWidth : Theme.borderWidth
        border.color: input.activeFocus ? Theme.ring : Theme.input
    }

    // The text is clipped to its own strip, not to the whole field (which would clip only at
    // the border and let a long address scroll under the icon).
    Item {
        id: strip
        x: field.textLeft
        width: field.width - field.textLeft - field.textRight
        height: field.height
        clip: true

        TextInput {
            id: input
            anchors.fill: parent
            focus: true
            activeFocusOnTab: true
            verticalAlignment: TextInput.AlignVCenter
            selectByMouse: true
            font.family: Theme.textFamily
            font.pixelSize: Theme.fontBody
            color: Theme.foreground
            selectionColor: Theme.selection
            selectedTextColor: Theme.foreground
            echoMode: field.masked ? TextInput.Password : TextInput.Normal
            passwordCharacter: "•"
            passwordMaskDelay: 0
            // The hints are single bits, so their sum is their union: Qt 6.4's compiler has no
            // `|`, and an uncompiled binding reads Qt's enums by name (a table of all of them).
            inputMethodHints: {
                switch (field.keyboard) {
                case "email": return Qt.ImhEmailCharactersOnly + Qt.ImhNoAutoUppercase + Qt.ImhNoPredictiveText
                case "number": return Qt.ImhDigitsOnly
                default: return field.masked ? Qt.ImhHiddenText + Qt.ImhSensitiveData + Qt.ImhNoPredictiveText
                                             : Qt.ImhNone
                }
            }
            Accessible.name: field.placeholderText
            EnterKey.type: field.nextField ? Qt.EnterKeyNext : Qt.EnterKeyDefault
            onAccepted: {
                if (field.nextField)
                    field.nextField.forceActiveFocus(Qt.TabFocusReason)
                else
                    field.submitted()
            }
        }
    }

    // A tap on the icon or the padding edits too (the text strip does not reach there).
    TapHandler {
        onTapped: {
            input.forceActiveFocus(Qt.MouseFocusReason)
            // Qt 6.4's type description makes Qt.inputMethod a plain QObject.
            Qt.inputMethod.show() // qmllint disable type
        }
    }

    Text {
        id: placeholder
        x: field.textLeft
        width: strip.width
        anchors.verticalCenter: parent.verticalCenter
        text: field.placeholderText
        textFormat: Text.PlainText
        // Too wide for the field (large text on a narrow phone), it is drawn smaller, down to
        // `narrowest` of the body size, as the tab labels are; past that it elides. Before the
        // field has its width it is the body size, which the first layout then needs no other
        // size of the face for.
        readonly property real narrowest: 0.7
        font.family: Theme.textFamily
        font.pixelSize: strip.width <= 0 ? Theme.fontBody
                      : Math.max(Math.floor(Theme.fontBody * narrowest),
                                 Math.min(Theme.fontBody,
                                          Math.floor(Theme.fontBody * strip.width
                                                     / Math.max(1, placeholderMeasure.advanceWidth))))
        color: Theme.mutedForeground
        elide: Text.ElideRight
        visible: !input.length && !input.preeditText
        Accessible.ignored: true
    }

    TextMetrics {
        id: placeholderMeasure
        text: field.placeholderText
        font.family: Theme.textFamily
        font.pixelSize: Theme.fontBody
    }

    Icon {
        id: icon
        visible: field.leadingIcon !== ""
        icon: field.leadingIcon
        size: Theme.iconSize
        color: Theme.mutedForeground
        anchors.left: parent.left
        anchors.leftMargin: Theme.spacingMedium - 2
        anchors.verticalCenter: parent.verticalCenter
    }
}
