import QtQuick

// Small spaced capitals above a row of tiles.
Text {
    bottomPadding: 12
    font.family: "Roboto"
    font.pixelSize: 13
    font.weight: Font.DemiBold
    font.letterSpacing: 1.6
    color: "#5c6bc0"
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
