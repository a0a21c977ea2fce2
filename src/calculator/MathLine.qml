import QtQuick

// One line of math drawn from display pieces: texts, and every division stacked as a
// fraction. At most `maxWidth` wide; a longer line scrolls and keeps its end in view.
Flickable {
    id: line
    property var pieces: []
    property color textColor: "#1c1c1e"
    property int weight: Font.Normal
    property real size: 32
    property real maxWidth: 460
    readonly property color placeholderColor: Qt.rgba(0, 0, 0, 0.26)
    readonly property color errorColor: "#d32f2f"

    width: Math.min(contentWidth, maxWidth)
    height: row.implicitHeight
    contentWidth: row.implicitWidth
    contentHeight: height
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    interactive: contentWidth > width
    clip: true

    function showEnd() { contentX = Math.max(0, contentWidth - width) }
    onContentWidthChanged: showEnd()
    onWidthChanged: showEnd()
    onPiecesChanged: showEnd()

    Row {
        id: row
        Repeater {
            model: line.pieces
            delegate: Item {
                id: piece
                objectName: "mathPiece"
                readonly property string kind: modelData.kind
                readonly property bool isFraction: kind === "fraction"
                // A fraction's width follows the character count of its longer part.
                readonly property real fractionWidth: (modelData.chars || 0) * line.size * 0.62 + 12
                anchors.verticalCenter: parent.verticalCenter
                width: isFraction ? fraction.width : label.width
                height: isFraction ? fraction.height : label.height
                Accessible.role: Accessible.StaticText
                readonly property string shownText: isFraction ? modelData.top.trim() + "/" + modelData.bottom.trim()
                                                               : modelData.text
                // Read as a person says it: "1 times 10 to the 24" for 1×10²⁴.
                readonly property string spokenName: modelData.spoken || shownText
                Accessible.name: spokenName

                Text {
                    id: label
                    visible: !piece.isFraction
                    text: modelData.text
                    leftPadding: piece.kind === "equals" ? 8 : 2
                    rightPadding: piece.kind === "equals" ? 8 : 2
                    lineHeight: 1.0
                    font.family: "Roboto"
                    font.pixelSize: line.size
                    font.weight: piece.kind === "error" ? Font.Bold : line.weight
                    color: piece.kind === "placeholder" ? line.placeholderColor
                         : piece.kind === "error" ? line.errorColor : line.textColor
                    Accessible.ignored: true
                }

                Column {
                    id: fraction
                    objectName: "fractionPiece"
                    visible: piece.isFraction
                    leftPadding: 3
                    rightPadding: 3
                    spacing: Math.max(0.1 * line.size, 2)
                    Text {
                        objectName: "fractionTop"
                        width: piece.fractionWidth
                        horizontalAlignment: Text.AlignHCenter
                        text: piece.isFraction ? modelData.top : ""
                        lineHeight: 1.0
                        font.family: "Roboto"
                        font.pixelSize: line.size
                        font.weight: line.weight
                        color: line.textColor
                        Accessible.ignored: true
                    }
                    Rectangle {
                        objectName: "fractionBar"
                        width: piece.fractionWidth
                        height: Math.max(0.08 * line.size, 1.3)
                        color: line.textColor
                    }
                    Text {
                        objectName: "fractionBottom"
                        width: piece.fractionWidth
                        horizontalAlignment: Text.AlignHCenter
                        text: piece.isFraction ? modelData.bottom : ""
                        lineHeight: 1.0
                        font.family: "Roboto"
                        font.pixelSize: line.size
                        font.weight: line.weight
                        color: line.textColor
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
