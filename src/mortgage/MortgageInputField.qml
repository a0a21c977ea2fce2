import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Ombrix.Common

// One labelled box of the Mortgage page: an optional header row (bold label at
// the left, an optional control at the right), then a filled grey box.
// The page owns the text; `edited` reports the user's edits and `tapped`
// every press on the box.
Column {
    id: root

    property string label: ""
    property Component headerRight: null
    property string hint: ""
    property string prefix: ""
    property string suffix: ""
    property string text: ""
    property var validator: null
    property alias box: box
    property string boxObjectName: ""

    signal edited(string text)
    signal tapped()

    spacing: 8

    Item {
        width: root.width
        height: Math.max(labelText.implicitHeight, rightLoader.item ? rightLoader.item.implicitHeight : 0)
        visible: root.label.length > 0 || root.headerRight !== null

        Text {
            id: labelText
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            font.family: "Roboto"
            font.pixelSize: 16
            font.bold: true
            color: "#1f2937"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Loader {
            id: rightLoader
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: root.headerRight
        }
    }

    OmbrixTextField {
        id: box
        objectName: root.boxObjectName
        width: root.width
        hint: root.hint
        prefix: root.prefix
        suffix: root.suffix
        text: root.text
        validator: root.validator
        Accessible.name: root.label.length > 0 ? root.label : root.hint

        // Filled grey without an outline; the indigo ring marks the focused box.
        background: Rectangle {
            radius: 8
            color: "#f2f3f5"
            border.width: box.activeFocus ? 2 : 0
            border.color: "#283593"
        }

        onTextEdited: root.edited(text)
        onPressed: root.tapped()
    }
}
