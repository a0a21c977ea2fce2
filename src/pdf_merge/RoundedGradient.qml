import QtQuick
import QtQuick.Shapes

// A rounded rectangle filled with a diagonal gradient, top left to bottom right.
Shape {
    id: shape
    property real radius: 20
    property color from: "#eef0fb"
    property color to: "#e6f2fd"
    property color borderColor: "transparent"
    property real borderWidth: 0
    property var dashPattern: []

    layer.enabled: true
    layer.samples: 4
    Accessible.ignored: true

    ShapePath {
        strokeColor: shape.borderColor
        strokeWidth: shape.borderWidth
        strokeStyle: shape.dashPattern.length > 0 ? ShapePath.DashLine : ShapePath.SolidLine
        dashPattern: shape.dashPattern.length > 0 ? shape.dashPattern : [4, 2]
        fillGradient: LinearGradient {
            x1: 0; y1: 0
            x2: shape.width; y2: shape.height
            GradientStop { position: 0; color: shape.from }
            GradientStop { position: 1; color: shape.to }
        }
        readonly property real inset: shape.borderWidth / 2
        readonly property real r: shape.radius
        startX: r + inset; startY: inset
        PathLine { x: shape.width - shape.radius - shape.borderWidth / 2; y: shape.borderWidth / 2 }
        PathArc { x: shape.width - shape.borderWidth / 2; y: shape.radius + shape.borderWidth / 2; radiusX: shape.radius; radiusY: shape.radius }
        PathLine { x: shape.width - shape.borderWidth / 2; y: shape.height - shape.radius - shape.borderWidth / 2 }
        PathArc { x: shape.width - shape.radius - shape.borderWidth / 2; y: shape.height - shape.borderWidth / 2; radiusX: shape.radius; radiusY: shape.radius }
        PathLine { x: shape.radius + shape.borderWidth / 2; y: shape.height - shape.borderWidth / 2 }
        PathArc { x: shape.borderWidth / 2; y: shape.height - shape.radius - shape.borderWidth / 2; radiusX: shape.radius; radiusY: shape.radius }
        PathLine { x: shape.borderWidth / 2; y: shape.radius + shape.borderWidth / 2 }
        PathArc { x: shape.radius + shape.borderWidth / 2; y: shape.borderWidth / 2; radiusX: shape.radius; radiusY: shape.radius }
    }
}
