import QtQuick
import QtQuick.Shapes

// The calculator's own line icons, stroked on a 24 × 24 grid so one colour tints them.
Item {
    id: icon
    property string name: ""
    property color color: "#1f2937"
    property real strokeWidth: 2
    implicitWidth: 24
    implicitHeight: 24

    readonly property var paths: ({
        "backspace": "M8.5 5H19a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H8.5L2.5 12z M11 9l6 6 M17 9l-6 6",
        "undo": "M8.5 13.5L3.5 8.5l5-5 M3.5 8.5h11a5.75 5.75 0 0 1 0 11.5H10",
        "sweep": "M20.5 3.5l-7 7 M9.8 10.2l4 4 M9.8 10.2C6.5 11.5 4 15 3.5 20.5c5.5-.5 9-3 10.3-6.3"
                 + " M6.2 20l2.3-3.2 M9.6 18.6l1.6-2.2",
        "close": "M6 6l12 12 M18 6L6 18",
        "copy": "M9.5 8.5h9a1.5 1.5 0 0 1 1.5 1.5v9a1.5 1.5 0 0 1-1.5 1.5h-9A1.5 1.5 0 0 1 8 19v-9a1.5 1.5 0 0 1 1.5-1.5z"
                + " M16 8.5V5a1.5 1.5 0 0 0-1.5-1.5h-9A1.5 1.5 0 0 0 4 5v9a1.5 1.5 0 0 0 1.5 1.5H8"
    })

    Shape {
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4
        layer.smooth: true
        ShapePath {
            strokeColor: icon.color
            strokeWidth: icon.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            scale: Qt.size(icon.width / 24, icon.height / 24)
            PathSvg { path: icon.paths[icon.name] || "" }
        }
    }
}
