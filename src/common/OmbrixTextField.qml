import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The app-wide text box: filled light grey, compact and rounded; a thin light-grey
// outline when enabled, dark indigo while focused, red while `invalid`; the label
// floats above the text once the box holds text or has the focus.
TextField {
    id: control

    property string label: ""
    property string hint: ""
    property string prefix: ""
    property string suffix: ""
    property bool invalid: false
    readonly property bool floated: activeFocus || text.length > 0
    readonly property bool decorationsShown: label.length === 0 || floated
    readonly property color indigo: "#283593"

    font.family: "Roboto"
    font.pixelSize: 16
    color: enabled ? "#111827" : "#6b7280"
    selectByMouse: true
    placeholderText: ""
    Material.accent: indigo
    implicitHeight: 54
    topPadding: label.length > 0 ? 24 : 15
    bottomPadding: label.length > 0 ? 8 : 15
    leftPadding: 14 + (prefixText.visible ? prefixText.implicitWidth + 4 : 0)
    rightPadding: 14 + (suffixText.visible ? suffixText.implicitWidth + 6 : 0)
    verticalAlignment: TextInput.AlignVCenter

    Accessible.name: label.length > 0 ? label : hint
    Accessible.description: hint

    background: Rectangle {
        radius: 8
        color: control.readOnly ? "#eceef1" : "#f2f3f5"
        border.width: control.invalid || control.activeFocus ? 2 : (control.enabled ? 1 : 0)
        border.color: control.invalid ? "#d32f2f" : (control.activeFocus ? control.indigo : "#d9dce1")
    }

    Text {
        id: labelText
        visible: control.label.length > 0
        text: control.label
        x: 14
        y: control.floated ? 6 : (control.height - height) / 2
        font.family: "Roboto"
        font.pixelSize: control.floated ? 12 : 16
        color: control.invalid ? "#d32f2f" : (control.activeFocus ? control.indigo : "#6b7280")
        elide: Text.ElideRight
        width: control.width - 28
        Accessible.ignored: true
        Behavior on y { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
        Behavior on font.pixelSize { NumberAnimation { duration: 120 } }
    }

    Text {
        id: prefixText
        visible: control.prefix.length > 0 && control.decorationsShown
        text: control.prefix
        x: 14
        y: control.topPadding + (control.height - control.topPadding - control.bottomPadding - height) / 2
        font: control.font
        color: "#4b5563"
        Accessible.ignored: true
    }

    Text {
        id: hintText
        visible: control.text.length === 0 && control.hint.length > 0 && control.decorationsShown
        text: control.hint
        x: control.leftPadding
        y: control.topPadding + (control.height - control.topPadding - control.bottomPadding - height) / 2
        width: control.width - control.leftPadding - control.rightPadding
        elide: Text.ElideRight
        font: control.font
        color: "#9ca3af"
        Accessible.ignored: true
    }

    Text {
        id: suffixText
        visible: control.suffix.length > 0 && control.decorationsShown
        text: control.suffix
        anchors.right: parent.right
        anchors.rightMargin: 14
        y: control.topPadding + (control.height - control.topPadding - control.bottomPadding - height) / 2
        font: control.font
        color: "#4b5563"
        Accessible.ignored: true
    }
}
