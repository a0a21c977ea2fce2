import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Ombrix.Common

// A drop-down in the look of the page's text boxes: the label small at the
// top, the chosen item (or the hint while nothing is chosen) below it, red
// outline while nothing is chosen.
ComboBox {
    id: box

    property string label: ""
    property string hint: ""
    property string value: ""      // the state's choice; empty = none
    signal chosen(string item)

    readonly property bool empty: value.length === 0
    readonly property color indigo: "#283593"

    implicitHeight: 54
    leftPadding: 0
    topInset: 0
    bottomInset: 0
    topPadding: 0
    bottomPadding: 0
    font.family: "Roboto"
    font.pixelSize: 16
    Material.accent: indigo
    currentIndex: model.indexOf(value)
    onActivated: index => box.chosen(model[index])

    Accessible.role: Accessible.ComboBox
    Accessible.name: label
    Accessible.description: empty ? hint : value

    delegate: ListChoice {
        required property int index
        required property var modelData
        label: modelData
        current: box.currentIndex === index
        highlighted: box.highlightedIndex === index
    }

    // Outside the outline, so the focus shows on the red "required" one too.
    FocusRing { control: box; controlRadius: 8 }

    background: Rectangle {
        radius: 8
        color: "#f2f3f5"
        border.width: box.empty || box.visualFocus ? 2 : 1
        border.color: box.empty ? "#d32f2f" : (box.visualFocus ? box.indigo : "#d9dce1")
    }

    contentItem: Item {
        implicitHeight: 54
        Text {
            x: 14
            y: 6
            text: box.label
            font.family: "Roboto"
            font.pixelSize: 12
            color: box.empty ? "#d32f2f" : "#6b7280"
            Accessible.ignored: true
        }
        Text {
            x: 14
            y: 24
            width: parent.width - 14
            elide: Text.ElideRight
            text: box.empty ? box.hint : box.value
            font.family: "Roboto"
            font.pixelSize: 16
            color: box.empty ? "#9ca3af" : "#111827"
            Accessible.ignored: true
        }
    }
}
