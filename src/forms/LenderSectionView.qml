import QtQuick
import QtQuick.Controls
import Ombrix.Forms

// One section of a lender panel: its title (if any) and a full-width row per
// document, each with a download symbol and a one-line label.
Column {
    id: sectionView
    objectName: "section_" + (section.title.length > 0 ? section.title : section.index)

    required property var section
    required property FormsPageState pageState

    spacing: 8

    Text {
        objectName: "sectionTitle"
        visible: sectionView.section.title.length > 0
        width: parent.width
        text: sectionView.section.title
        font.family: "Roboto"
        font.pixelSize: 16
        font.weight: Font.ExtraBold
        color: "#1a237e"
        elide: Text.ElideRight
        bottomPadding: 2
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Repeater {
        model: sectionView.section.actions
        AbstractButton {
            id: row
            required property var modelData
            objectName: "row_" + modelData.label
            width: sectionView.width
            height: 46
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: modelData.label
            Accessible.onPressAction: row.clicked()
            HoverHandler { cursorShape: Qt.PointingHandCursor }

            background: Rectangle {
                radius: 10
                color: row.down ? "#bbdefb" : (row.hovered ? "#d4e9fc" : "#e3f2fd")
                border.width: row.visualFocus ? 2 : 0
                border.color: "#283593"
                Behavior on color { ColorAnimation { duration: 90 } }
            }
            contentItem: Item {
                FormSymbol {
                    id: glyph
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    symbol: "download"
                    color: "#283593"
                }
                Text {
                    objectName: "rowLabel"
                    anchors.left: glyph.right
                    anchors.leftMargin: 12
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.label
                    font.family: "Roboto"
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: "#1a237e"
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.ignored: true
                }
            }
            onClicked: sectionView.pageState.pressAction(sectionView.section.index, modelData.index)
        }
    }
}
