import QtQuick

// The keyboard focus made plain: a ring just outside a control's visible
// shape (its background), drawn while it has the focus from the keyboard.
// Material's own focus tint is too faint on filled buttons and lost on a red
// "required" outline.
Rectangle {
    property Item control: parent
    property real gap: 3
    property real controlRadius: 8
    // What the ring goes round: the background, or the control itself (icon buttons
    // whose background is a small ripple).
    property Item shape: control && control.background ? control.background : control
    readonly property real shapeX: shape && shape !== control ? shape.x : 0
    readonly property real shapeY: shape && shape !== control ? shape.y : 0

    x: shapeX - gap - border.width
    y: shapeY - gap - border.width
    width: shape ? shape.width + 2 * (gap + border.width) : 0
    height: shape ? shape.height + 2 * (gap + border.width) : 0
    radius: controlRadius + gap + border.width
    color: "transparent"
    border.width: 2
    border.color: "#283593"
    visible: control !== null && control.visualFocus === true
    z: 100
}
