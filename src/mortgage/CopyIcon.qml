import QtQuick

// Two overlapping sheets: the usual "copy" glyph, drawn rather than packaged.
Item {
    id: icon
    property color color: "#3949ab"
    implicitWidth: 20
    implicitHeight: 20

    Rectangle {
        x: 0; y: 0
        width: icon.width * 0.68; height: icon.height * 0.68
        radius: 2
        color: "transparent"
        border.width: 2
        border.color: icon.color
        opacity: 0.7
    }
    Rectangle {
        x: icon.width * 0.32; y: icon.height * 0.32
        width: icon.width * 0.68; height: icon.height * 0.68
        radius: 2
        color: "#eef0fb"
        border.width: 2
        border.color: icon.color
    }
}
