import QtQuick
import QtQuick.Shapes

// A calendar page symbol on a 24 × 24 grid, tinted by `color`.
Item {
    id: icon
    property color color: "#1a237e"
    implicitWidth: 24
    implicitHeight: 24

    Shape {
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            fillColor: icon.color
            strokeColor: "transparent"
            strokeWidth: 0
            fillRule: ShapePath.OddEvenFill
            scale: Qt.size(icon.width / 24, icon.height / 24)
            PathSvg {
                path: "M7 1.5h2v2h6v-2h2v2h2a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-14a2 2 0 0 1 2-2h2z"
                    + "M5 9v10.5h14V9z"
                    + "M7 11h2.5v2.5H7z M10.75 11h2.5v2.5h-2.5z M14.5 11h2.5v2.5h-2.5z"
                    + "M7 15h2.5v2.5H7z M10.75 15h2.5v2.5h-2.5z"
            }
        }
    }
}
