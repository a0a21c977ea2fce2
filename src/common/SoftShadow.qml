import QtQuick

// A soft shadow under a rounded card: thin rings, each a little larger and
// fainter, so the edge fades out instead of ending in a hard block. Fill the
// card with it and put it below (z: -1).
Item {
    id: shadow
    property real radius: 16
    property int spread: 14
    // Darkest next to the card.
    property real strength: 0.16
    property real offsetY: 4
    property color tint: Qt.rgba(0.05, 0.08, 0.25, 1)

    Accessible.ignored: true

    Repeater {
        model: shadow.spread
        Rectangle {
            required property int index
            readonly property real grow: index + 1
            x: -grow
            y: -grow + shadow.offsetY
            width: shadow.width + 2 * grow
            height: shadow.height + 2 * grow
            radius: shadow.radius + grow
            // Stacked rings add up: each layer takes a small share, fading outwards.
            color: Qt.rgba(shadow.tint.r, shadow.tint.g, shadow.tint.b,
                           shadow.strength * 2 * (shadow.spread - index) / (shadow.spread * (shadow.spread + 1)))
        }
    }
}
