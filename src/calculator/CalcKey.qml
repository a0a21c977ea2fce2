import QtQuick
import QtQuick.Controls
import Ombrix.Common

// One key of the calculator's grid. Only Tab gives a key the focus: after a
// click, typing stays with the page.
AbstractButton {
    id: key
    property color face: "white"
    property color ink: "#1f2937"
    property int weight: Font.Bold
    property real fontSize: 24
    property string iconName: ""
    property bool showContent: true

    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: text

    FocusRing { controlRadius: 12; gap: 2 }

    background: Rectangle {
        radius: 12
        color: key.down ? Qt.darker(key.face, 1.12) : key.hovered ? Qt.darker(key.face, 1.04) : key.face
        border.width: 1
        border.color: "#e2e5ec"
        Behavior on color { ColorAnimation { duration: 90 } }
    }

    contentItem: Item {
        visible: key.showContent
        Text {
            anchors.centerIn: parent
            visible: key.iconName.length === 0
            text: key.text
            font.family: "Roboto"
            font.pixelSize: key.fontSize
            font.weight: key.weight
            color: key.ink
        }
        CalcIcon {
            anchors.centerIn: parent
            visible: key.iconName.length > 0
            name: key.iconName
            color: key.ink
            width: 26
            height: 26
        }
    }
}
