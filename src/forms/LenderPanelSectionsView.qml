import QtQuick
import Ombrix.Forms

// The body of a lender panel: one column of sections, or two columns that
// share the width equally and both start at the top.
Item {
    id: view
    objectName: "lenderPanelSections"

    required property FormsPageState pageState
    readonly property bool twoColumns: pageState.panelColumns > 1
    readonly property int columnGap: 20

    implicitHeight: Math.max(left.implicitHeight, right.visible ? right.implicitHeight : 0)

    Column {
        id: left
        objectName: "leftColumn"
        width: view.twoColumns ? (view.width - view.columnGap) / 2 : view.width
        spacing: 18
        Repeater {
            model: view.pageState.leftSections
            LenderSectionView {
                required property var modelData
                width: left.width
                section: modelData
                pageState: view.pageState
            }
        }
    }

    Column {
        id: right
        objectName: "rightColumn"
        visible: view.twoColumns
        x: left.width + view.columnGap
        width: left.width
        spacing: 18
        Repeater {
            model: view.twoColumns ? view.pageState.rightSections : []
            LenderSectionView {
                required property var modelData
                width: right.width
                section: modelData
                pageState: view.pageState
            }
        }
    }
}
