import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Ombrix.Common

// A bold label above a light-grey drop-down list.
Column {
    id: root

    property string label: ""
    property string value: ""
    property var items: []
    property string comboObjectName: ""

    signal chosen(string item)

    spacing: 8

    Text {
        text: root.label
        font.family: "Roboto"
        font.pixelSize: 16
        font.bold: true
        color: "#1f2937"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    ComboBox {
        id: combo
        objectName: root.comboObjectName
        width: root.width
        implicitHeight: 54
        topInset: 0
        bottomInset: 0
        model: root.items
        currentIndex: root.items.indexOf(root.value)
        font.family: "Roboto"
        font.pixelSize: 16
        leftPadding: 14
        Material.accent: "#283593"
        Accessible.name: root.label
        Accessible.description: displayText
        // The box inside only repeats the current item, which the description gives.
        Component.onCompleted: contentItem.Accessible.ignored = true

        background: Rectangle {
            radius: 8
            color: combo.pressed ? "#e6e8ec" : "#f2f3f5"
            border.width: combo.visualFocus ? 2 : 0
            border.color: "#283593"
        }

        FocusRing { control: combo; controlRadius: 8 }

        delegate: ListChoice {
            required property int index
            required property var modelData
            label: modelData
            current: combo.currentIndex === index
            highlighted: combo.highlightedIndex === index
        }

        onActivated: (index) => root.chosen(root.items[index])
    }
}
