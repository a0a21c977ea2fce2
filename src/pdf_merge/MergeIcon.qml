import QtQuick
import QtQuick.Shapes

// Line icons of the merge page, drawn on a 20 x 20 grid and scaled to `size`.
Item {
    id: icon
    property string kind: "check"
    property color color: "white"
    property real size: 20
    property real lineWidth: 2

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    readonly property var paths: ({
        "check": "M 4 10.5 L 8.2 14.6 L 16.2 5.8",
        "file": "M 5 2.5 L 11.8 2.5 L 16 6.7 L 16 17.5 L 5 17.5 Z M 11.8 2.5 L 11.8 6.7 L 16 6.7",
        "down": "M 5 7.5 L 10 12.5 L 15 7.5",
        "up": "M 5 12.5 L 10 7.5 L 15 12.5",
        "cross": "M 5.5 5.5 L 14.5 14.5 M 14.5 5.5 L 5.5 14.5",
        "arrowUp": "M 10 16 L 10 4.5 M 5 9.5 L 10 4.5 L 15 9.5",
        "arrowDown": "M 10 4 L 10 15.5 M 5 10.5 L 10 15.5 L 15 10.5"
    })

    Shape {
        width: 20
        height: 20
        scale: icon.size / 20
        transformOrigin: Item.TopLeft
        layer.enabled: true
        layer.samples: 4
        layer.smooth: true
        ShapePath {
            strokeColor: icon.color
            strokeWidth: icon.lineWidth * 20 / icon.size
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: icon.paths[icon.kind] || "" }
        }
    }
}
