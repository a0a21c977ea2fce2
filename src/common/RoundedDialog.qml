import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Ombrix.Common

// An alert with a title, a text and standard buttons, rounded like every
// other dialog of the app (the toolkit's own has square corners). Like every
// dialog it keeps its size where it fits and shrinks as a whole where not.
Dialog {
    id: dialog

    parent: Overlay.overlay
    // Centred by hand: the popup's own centring misses a scale that
    // changes with the window.
    x: parent ? Math.round((parent.width - width * scale) / 2) : 0
    y: parent ? Math.round((parent.height - height * scale) / 2) : 0
    modal: true
    padding: 24
    topPadding: 12
    bottomPadding: 8
    scale: WindowFit.scale(width, height, parent ? parent.width : 0, parent ? parent.height : 0)
    // The toolkit's opening animation sets the scale: fade in instead. The
    // popup's placement takes a scale about the top-left corner.
    transformOrigin: Popup.TopLeft
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 } }
    // Gone at once when closed: a modal dialog still closing takes the next click.
    exit: Transition {}
    Material.background: "white"

    background: Rectangle {
        radius: 16
        color: "white"
        border.width: 1
        border.color: "#dfe6f3"
        SoftShadow {
            z: -1
            anchors.fill: parent
            radius: parent.radius
            spread: 10
            strength: 0.14
        }
    }

    header: Label {
        visible: dialog.title.length > 0
        text: dialog.title
        elide: Label.ElideRight
        padding: 24
        bottomPadding: 0
        font.family: "Roboto"
        font.pixelSize: 20
        font.weight: Font.Medium
        color: "#1a237e"
        background: Item {}
    }

    footer: DialogButtonBox {
        visible: count > 0
        alignment: Qt.AlignRight
        background: Item {}
    }
}
