import QtQuick
import QtQuick.Shapes

// Our own symbol set, drawn as filled paths on a 24 × 24 grid (even-odd fill
// makes the holes) so one colour property tints them.
Item {
    id: icon
    property string name: ""
    property color color: "#1a237e"
    implicitWidth: 24
    implicitHeight: 24

    readonly property var paths: ({
        "calculator":
            "M6 1.5h12a2.5 2.5 0 0 1 2.5 2.5v16a2.5 2.5 0 0 1-2.5 2.5H6a2.5 2.5 0 0 1-2.5-2.5V4A2.5 2.5 0 0 1 6 1.5z"
            + "M6.5 4.5v4h11v-4z M6.5 11h2.6v2.6H6.5z M10.7 11h2.6v2.6h-2.6z M14.9 11h2.6v7.6h-2.6z"
            + "M6.5 16h2.6v2.6H6.5z M10.7 16h2.6v2.6h-2.6z",
        "calculator-outline":
            "M6 1.5h12a2.5 2.5 0 0 1 2.5 2.5v16a2.5 2.5 0 0 1-2.5 2.5H6a2.5 2.5 0 0 1-2.5-2.5V4A2.5 2.5 0 0 1 6 1.5z"
            + "M6 3.3a0.7 0.7 0 0 0-0.7 0.7v16a0.7 0.7 0 0 0 0.7 0.7h12a0.7 0.7 0 0 0 0.7-0.7V4a0.7 0.7 0 0 0-0.7-0.7z"
            + "M7 5h10v3.6H7z M7.2 10.6h2.4v2.4H7.2z M10.8 10.6h2.4v2.4h-2.4z M14.4 10.6h2.4v7h-2.4z"
            + "M7.2 15.2h2.4v2.4H7.2z M10.8 15.2h2.4v2.4h-2.4z",
        "clipboard":
            "M9 1.5h6a1.5 1.5 0 0 1 1.5 1.5v0.5H19a2 2 0 0 1 2 2v15a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-15a2 2 0 0 1 2-2h2.5V3A1.5 1.5 0 0 1 9 1.5z"
            + "M9.2 3.2v2.3h5.6V3.2z M5 5.5v15h14v-15h-2.5v1.8h-9V5.5z"
            + "M7 10h10v1.6H7z M7 13.4h10V15H7z M7 16.8h6.5v1.6H7z",
        "bar-chart":
            "M3 20h18v2H3z M5 11h3.5v8H5z M10.25 4h3.5v15h-3.5z M15.5 8h3.5v11h-3.5z",
        "pdf":
            "M5.5 1.5h9l5 5v14a2 2 0 0 1-2 2h-12a2 2 0 0 1-2-2v-17a2 2 0 0 1 2-2z M14 3v4h4z"
            + "M6.5 11.5h3a1.8 1.8 0 0 1 0 3.6H8v2.4H6.5z M8 12.9v0.8h1.4a0.4 0.4 0 0 0 0-0.8z"
            + "M11 11.5h2a2.4 2.4 0 0 1 2.4 2.4v1.2a2.4 2.4 0 0 1-2.4 2.4h-2z M12.5 12.9v3.2h0.5a1 1 0 0 0 1-1v-1.2a1 1 0 0 0-1-1z"
            + "M16.2 11.5h3.3v1.4h-1.8v1h1.6v1.4h-1.6v2.2h-1.5z",
        "gear":
            "M19.61 9.89 L22.07 10.35 L22.07 13.65 L19.61 14.11 L18.87 15.89 L20.28 17.95 L17.95 20.28 L15.89 18.87 "
            + "L14.11 19.61 L13.65 22.07 L10.35 22.07 L9.89 19.61 L8.11 18.87 L6.05 20.28 L3.72 17.95 L5.13 15.89 "
            + "L4.39 14.11 L1.93 13.65 L1.93 10.35 L4.39 9.89 L5.13 8.11 L3.72 6.05 L6.05 3.72 L8.11 5.13 L9.89 4.39 "
            + "L10.35 1.93 L13.65 1.93 L14.11 4.39 L15.89 5.13 L17.95 3.72 L20.28 6.05 L18.87 8.11Z "
            + "M15.4 12 A3.4 3.4 0 1 0 8.6 12 A3.4 3.4 0 1 0 15.4 12Z",
        "close": "M5.6 4.2L12 10.6l6.4-6.4 1.4 1.4-6.4 6.4 6.4 6.4-1.4 1.4-6.4-6.4-6.4 6.4-1.4-1.4 6.4-6.4-6.4-6.4z",
        "copy":
            "M8 2h11a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H8a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2z M8 4v12h11V4z"
            + "M3 7h1.8v13.2H16V22H5a2 2 0 0 1-2-2z",
        "check": "M9 16.2 4.8 12l-1.4 1.4L9 19 21 7l-1.4-1.4z",
        "download": "M11 3h2v10.2l3.6-3.6 1.4 1.4-6 6-6-6 1.4-1.4 3.6 3.6z M4 19h16v2H4z"
    })

    Shape {
        anchors.fill: parent
        // Drawn at twice the size and filtered down: as smooth as four
        // samples, without a multisampled target per icon, which is slow to
        // set up (on a software renderer it doubled the first frame).
        layer.enabled: true
        layer.textureSize: Qt.size(2 * width * Screen.devicePixelRatio, 2 * height * Screen.devicePixelRatio)
        layer.smooth: true
        ShapePath {
            fillColor: icon.color
            strokeColor: "transparent"
            strokeWidth: 0
            fillRule: ShapePath.OddEvenFill
            scale: Qt.size(icon.width / 24, icon.height / 24)
            PathSvg { path: icon.paths[icon.name] || "" }
        }
    }
}
