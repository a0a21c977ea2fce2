import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Ombrix.Common
import Ombrix.Ytd

// The year-to-date income page: header bar, the form with its results on the
// left (7 parts) and the pay dates on the right (3 parts). Drawn from the
// state object; every user action goes to one of its operations.
Rectangle {
    id: page
    objectName: "ytdPage"
    color: "white"
    width: 1328
    height: 900

    readonly property alias state_: st
    readonly property color navy: "#1a237e"
    readonly property color green: "#2e7d32"
    readonly property color darkGreen: "#1b5e20"
    readonly property color darkRed: "#b71c1c"
    readonly property color blue: "#1565c0"
    readonly property color faint: "#6b7280"
    readonly property color ink: "#111827"

    YtdCalculatorPageState { id: st }

    component Label_: Text {
        font.family: "Roboto"
        color: page.ink
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    // A small label at the top of a box, as the text boxes float theirs.
    component BoxLabel: Text {
        x: 14
        y: 6
        font.family: "Roboto"
        font.pixelSize: 12
        color: page.faint
        Accessible.ignored: true
    }

    // One row of the final card: bold label at the left, value at the right.
    component ResultRow: Item {
        property string label: ""
        property string value: ""
        property bool valueBold: true
        property color labelColor: page.ink
        property color valueColor: page.ink
        property int labelFontSize: 14
        property int valueFontSize: 15
        implicitHeight: 42
        Label_ {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: parent.label
            font.bold: true
            font.pixelSize: parent.labelFontSize
            color: parent.labelColor
        }
        Label_ {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: parent.value
            font.bold: parent.valueBold
            font.pixelSize: parent.valueFontSize
            color: parent.valueColor
        }
    }

    // One cell of the YTD card: grey label above a bold value.
    component MetricCell: Rectangle {
        property string label: ""
        property string value: ""
        Column {
            anchors.left: parent.left
            anchors.leftMargin: 22
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Label_ {
                text: parent.parent.label
                font.pixelSize: 13
                font.bold: true
                color: page.faint
            }
            Label_ {
                text: parent.parent.value
                font.pixelSize: 24
                font.bold: true
            }
        }
    }

    // ---- header bar ------------------------------------------------------
    Rectangle {
        id: header
        width: parent.width
        height: 76
        color: page.navy

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 28
            anchors.rightMargin: 28
            spacing: 14
            OmbrixIcon {
                name: "bar-chart"
                color: "white"
                Layout.preferredWidth: 30
                Layout.preferredHeight: 30
            }
            Label_ {
                text: "YTD Calculator"
                color: "white"
                font.pixelSize: 26
                font.bold: true
                maximumLineCount: 1
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 14
                Layout.fillWidth: true
                Accessible.role: Accessible.Heading
            }
            YtdPillButton {
                objectName: "clearButton"
                text: "Clear"
                background_: "white"
                borderColor: "#c5cae9"
                foreground: page.navy
                onClicked: st._clearAll()
            }
            YtdPillButton {
                objectName: "runButton"
                text: "Run"
                iconName: "calculator"
                background_: page.green
                borderColor: "#66bb6a"
                foreground: "white"
                onClicked: st._calculate()
            }
        }
    }

    // ---- left column: the form and the results -------------------------
    Flickable {
        id: left
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        width: Math.floor((page.width - 1) * 0.7)
        contentWidth: width
        contentHeight: leftColumn.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        Column {
            id: leftColumn
            x: 28
            y: 24
            width: left.width - 56
            spacing: 16

            readonly property real slot: (width - 2 * 16) / 3

            // Row 1
            Row {
                spacing: 16
                YtdDropdown {
                    objectName: "employment"
                    width: leftColumn.slot
                    label: "Employment"
                    hint: "Select Employment"
                    model: ["Full Time", "Part Time", "Casual"]
                    value: st._employmentType
                    onChosen: item => st.chooseEmployment(item)
                }
                YtdField {
                    id: payDateField
                    objectName: "payDate"
                    width: leftColumn.slot
                    label: "Payslip Pay Date"
                    hint: "DD/MM/YYYY"
                    stateText: st._payDateField
                    editor: (t, c) => st.editPayDate(t, c)
                    invalid: st._payDateField.trim().length === 0
                    rightPadding: 52
                    onActiveFocusChanged: if (!activeFocus) st.commitPayDate()
                    onAccepted: st.commitPayDate()
                    ToolButton {
                        objectName: "payDateCalendar"
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        width: 44
                        height: 44
                        focusPolicy: Qt.NoFocus
                        Accessible.name: "Choose pay date"
                        contentItem: Item {
                            YtdCalendarIcon { anchors.centerIn: parent; width: 22; height: 22; color: page.navy }
                        }
                        onClicked: {
                            const d = st.payDatePickerDates()
                            payDatePicker.openWith(d[0], d[1], d[2], d[3])
                        }
                    }
                }
                // Start date: dark box with white bold text.
                TextField {
                    id: fyField
                    objectName: "fyStart"
                    width: leftColumn.slot
                    implicitHeight: 54
                    font.family: "Roboto"
                    font.pixelSize: 16
                    font.bold: true
                    color: "white"
                    selectByMouse: true
                    selectionColor: "#5c6bc0"
                    selectedTextColor: "white"
                    topPadding: 24
                    bottomPadding: 8
                    leftPadding: 14
                    rightPadding: 52
                    verticalAlignment: TextInput.AlignVCenter
                    Material.accent: "white"
                    Accessible.name: "FY/New Employment Commencement Date"

                    function syncFromState() {
                        if (text !== st._fyStartField)
                            text = st._fyStartField
                    }
                    Component.onCompleted: syncFromState()
                    Connections {
                        target: st
                        function onChanged() { fyField.syncFromState() }
                    }
                    onTextEdited: {
                        const caret = st.editFyStart(text, cursorPosition)
                        syncFromState()
                        cursorPosition = Math.max(0, Math.min(caret, text.length))
                    }
                    onAccepted: st._parseAndSetDate(text)

                    background: Rectangle {
                        radius: 8
                        color: page.navy
                        border.width: fyField.activeFocus ? 2 : 0
                        border.color: "#9fa8da"
                    }
                    BoxLabel {
                        text: "FY/New Employment Commencement Date"
                        color: "#c5cae9"
                        font.pixelSize: 11
                        width: parent.width - 60
                        elide: Text.ElideRight
                    }
                    ToolButton {
                        objectName: "fyCalendar"
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        width: 44
                        height: 44
                        focusPolicy: Qt.NoFocus
                        Accessible.name: "Choose commencement date"
                        contentItem: Item {
                            YtdCalendarIcon { anchors.centerIn: parent; width: 22; height: 22; color: "white" }
                        }
                        onClicked: {
                            const d = st.fyPickerDates()
                            fyPicker.openWith(d[0], d[1], d[2], d[3])
                        }
                    }
                }
            }

            // Row 2
            Row {
                spacing: 16
                YtdDropdown {
                    objectName: "frequency"
                    width: leftColumn.slot
                    label: "Pay Frequency"
                    hint: "Select Frequency"
                    model: ["Weekly", "Fortnightly", "Monthly"]
                    value: st._payFrequency
                    onChosen: item => st.chooseFrequency(item)
                }
                YtdField {
                    objectName: "ytdGross"
                    width: leftColumn.slot
                    label: "YTD Gross Pay"
                    hint: "0.00"
                    prefix: "$"
                    stateText: st._ytdGrossField
                    editor: (t, c) => st.editYtdGross(t, c)
                    onActiveFocusChanged: if (!activeFocus) st._formatThousands()
                }
                Rectangle {
                    objectName: "noOfPays"
                    width: leftColumn.slot
                    height: 54
                    radius: 8
                    readonly property bool hasPays: st._numberOfPays !== 0
                    color: hasPays ? page.navy : "#eceef1"
                    border.width: hasPays ? 0 : 1
                    border.color: "#d9dce1"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "No. of Pays " + st._numberOfPays + " This Pay"
                    BoxLabel {
                        text: "No. of Pays"
                        color: parent.hasPays ? "#c5cae9" : page.faint
                    }
                    Label_ {
                        objectName: "noOfPaysValue"
                        x: 14
                        y: 24
                        text: String(st._numberOfPays)
                        font.pixelSize: 18
                        font.bold: true
                        color: parent.hasPays ? "white" : "#9ca3af"
                    }
                    Label_ {
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        y: 27
                        text: "This Pay"
                        font.pixelSize: 14
                        color: parent.hasPays ? "#e8eaf6" : "#9ca3af"
                    }
                }
            }

            // Row 3
            Row {
                spacing: 16
                YtdField {
                    objectName: "hourlyRate"
                    width: leftColumn.slot
                    label: "Hourly Rate"
                    prefix: "$"
                    stateText: st._hourlyRateField
                    editor: (t, c) => st.editHourlyRate(t, c)
                }
                YtdField {
                    objectName: "baseHours"
                    width: leftColumn.slot
                    label: st._basePeriodHoursLabel
                    stateText: st._baseHoursField
                    editor: (t, c) => st.editBaseHours(t, c)
                }
                OmbrixTextField {
                    objectName: "periodPay"
                    width: leftColumn.slot
                    label: st._periodPayLabel
                    readOnly: true
                    activeFocusOnTab: false
                    text: st._periodPayField.length > 0 ? "$" + st._periodPayField : ""
                }
            }

            // Row 4, casual: weeks to annualise
            Row {
                visible: st._isCasual
                spacing: 16
                YtdField {
                    objectName: "weeks"
                    width: leftColumn.slot
                    label: "Weeks to Annualize"
                    stateText: st._weeksToAnnualizeField
                    editor: (t, c) => st.editWeeks(t, c)
                }
            }

            // Row 4, not casual: overtime
            Row {
                visible: !st._isCasual
                spacing: 16
                Rectangle {
                    width: leftColumn.slot
                    height: 54
                    radius: 8
                    color: "#f2f3f5"
                    border.color: "#d9dce1"
                    Label_ {
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Overtime"
                        font.pixelSize: 16
                        font.bold: true
                    }
                    Switch {
                        objectName: "overtimeSwitch"
                        anchors.right: parent.right
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        checked: st._overtimeEnabled
                        onToggled: st._overtimeEnabled = checked
                        Material.accent: page.green
                        Accessible.name: "Overtime"
                    }
                }
                Item {
                    width: leftColumn.slot
                    height: 54
                    YtdField {
                        objectName: "otAcceptance"
                        anchors.fill: parent
                        visible: st._overtimeEnabled
                        label: "OT Acceptance (%)"
                        suffix: "%"
                        stateText: st._otAcceptanceField
                        editor: (t, c) => st.editOtAcceptance(t, c)
                        background: Rectangle {
                            radius: 8
                            color: "white"
                            border.width: parent.activeFocus ? 2 : 1
                            border.color: parent.activeFocus ? "#283593" : "#c9cdd4"
                        }
                    }
                }
                Rectangle {
                    objectName: "totalOt"
                    visible: st._overtimeEnabled
                    width: leftColumn.slot
                    height: 54
                    radius: 8
                    color: "#eceef1"
                    border.color: "#d9dce1"
                    readonly property bool shown: st.hasPeriodPay && !st.additionalPayEmpty
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Total OT/Additional Pay " + valueText.text
                    BoxLabel { text: "Total OT/Additional Pay" }
                    Label_ {
                        id: valueText
                        objectName: "totalOtValue"
                        x: 14
                        y: 24
                        text: parent.shown ? st.currency(st._additionalPay) : ""
                        font.pixelSize: 16
                        font.bold: true
                        color: st._additionalPay > 0 ? page.darkGreen : page.darkRed
                    }
                }
            }

            Item { width: 1; height: 4 }

            // ---- result area: confirmation banner or the YTD card --------
            Rectangle {
                objectName: "confirmBanner"
                visible: st.confirmationMessage.length > 0
                width: leftColumn.width
                height: 64
                radius: 10
                color: "#fff8e1"
                border.color: "#c8c8c8"
                Label_ {
                    objectName: "confirmText"
                    anchors.fill: parent
                    anchors.margins: 12
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.WordWrap
                    text: st.confirmationMessage
                    font.pixelSize: 17
                    font.bold: true
                    color: "#c62828"
                }
            }

            Column {
                objectName: "ytdSection"
                visible: st.confirmationMessage.length === 0
                width: leftColumn.width
                spacing: 10
                Rectangle {
                    width: parent.width
                    height: 40
                    radius: 8
                    color: page.blue
                    Label_ {
                        x: 18
                        anchors.verticalCenter: parent.verticalCenter
                        text: "YTD CALCULATIONS"
                        font.pixelSize: 15
                        font.bold: true
                        font.letterSpacing: 1.2
                        font.capitalization: Font.AllUppercase
                        color: "white"
                    }
                }
                Rectangle {
                    width: parent.width
                    height: 92
                    radius: 10
                    color: "white"
                    border.color: "#e0e3e8"
                    clip: true
                    MetricCell {
                        objectName: "averagePayCell"
                        x: 1
                        y: 1
                        width: parent.width / 2 - 1
                        height: parent.height - 2
                        radius: 9
                        color: "white"
                        label: "Average Pay"
                        value: st.currency(st._averagePay)
                    }
                    Rectangle {
                        x: parent.width / 2
                        y: 12
                        width: 1
                        height: parent.height - 24
                        color: "#e0e3e8"
                        z: 1
                    }
                    MetricCell {
                        objectName: "annualisedCell"
                        x: parent.width / 2
                        y: 1
                        width: parent.width / 2 - 1
                        height: parent.height - 2
                        radius: 9
                        color: "#e8f5e9"
                        label: st.annualisedLabel
                        value: st.currency(st._annualisedYtd)
                    }
                }
            }

            // ---- final card (not casual) -------------------------------
            Rectangle {
                objectName: "finalCard"
                visible: !st._isCasual
                width: leftColumn.width
                height: finalColumn.implicitHeight + 36
                radius: 12
                color: "white"
                border.color: "#e0e3e8"

                Column {
                    id: finalColumn
                    x: 22
                    y: 18
                    width: parent.width - 44
                    spacing: 2
                    ResultRow {
                        width: parent.width
                        label: "Annual Base Salary"
                        value: st.currency(st._annualBaseSalary)
                        valueBold: false
                        labelColor: page.darkGreen
                        valueColor: page.darkGreen
                        valueFontSize: 17
                    }
                    Rectangle { width: parent.width; height: 1; color: "#eef0f3" }
                    ResultRow {
                        width: parent.width
                        label: "Annualised Pay (Using 100% Overtime)"
                        value: st.currency(st._annualisedFullOt)
                    }
                    Rectangle { width: parent.width; height: 1; color: "#eef0f3" }
                    ResultRow {
                        objectName: "otRow"
                        width: parent.width
                        label: "Annualised Pay (Using " + st.otLabel + "% Overtime)"
                        value: st.currency(st._finalIncome)
                        labelColor: page.navy
                        valueColor: page.navy
                    }
                    Item { width: 1; height: 10 }
                    Rectangle {
                        objectName: "finalBar"
                        width: parent.width
                        height: 70
                        radius: 10
                        color: st.hasPeriodPay ? page.green : "#9e9e9e"
                        Label_ {
                            x: 22
                            anchors.verticalCenter: parent.verticalCenter
                            text: "FINAL ACCEPTABLE INCOME"
                            font.pixelSize: 16
                            font.bold: true
                            font.letterSpacing: 0.8
                            color: "white"
                        }
                        Label_ {
                            objectName: "finalValue"
                            anchors.right: parent.right
                            anchors.rightMargin: 22
                            anchors.verticalCenter: parent.verticalCenter
                            text: st.finalIncomeText
                            font.pixelSize: 28
                            font.bold: true
                            color: "white"
                        }
                    }
                    Label_ {
                        objectName: "periodPayNote"
                        visible: !st.hasPeriodPay
                        topPadding: 8
                        text: "* Please input " + st._periodPayLabel + " to calculate final acceptable income"
                        font.pixelSize: 13
                        color: "#d32f2f"
                    }
                }
            }
        }
    }

    Rectangle {
        id: divider
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.left: left.right
        width: 1
        color: "#e0e3e8"
    }

    // ---- right column: pay dates ---------------------------------------
    Item {
        id: right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.left: divider.right
        anchors.right: parent.right

        Label_ {
            id: payDatesTitle
            x: 20
            y: 24
            text: "Pay Dates"
            font.pixelSize: 22
            font.bold: true
            color: page.navy
            Accessible.role: Accessible.Heading
        }
        Label_ {
            anchors.centerIn: parent
            visible: payDatesGrid.count === 0
            text: "No pay dates yet"
            font.pixelSize: 15
            color: "#9ca3af"
        }
        GridView {
            id: payDatesGrid
            objectName: "payDatesGrid"
            anchors.top: payDatesTitle.bottom
            anchors.topMargin: 14
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            anchors.bottomMargin: 14
            clip: true
            cellWidth: Math.floor(width / 2)
            cellHeight: Math.floor(cellWidth / 3)
            boundsBehavior: Flickable.StopAtBounds
            model: st.payDatesText
            ScrollBar.vertical: ScrollBar { }
            Accessible.role: Accessible.List
            Accessible.name: "Pay Dates"

            delegate: Item {
                required property int index
                required property string modelData
                readonly property int number: st._numberOfPays - index
                width: payDatesGrid.cellWidth
                height: payDatesGrid.cellHeight
                Accessible.role: Accessible.ListItem
                Accessible.name: number + " " + modelData
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 5
                    radius: 10
                    color: "#f8faf8"
                    border.color: "#e0e3e8"
                    Rectangle {
                        id: badge
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        width: 30
                        height: 30
                        radius: 15
                        color: page.green
                        Text {
                            anchors.centerIn: parent
                            text: number
                            font.family: "Roboto"
                            font.pixelSize: number > 99 ? 10 : 13
                            font.bold: true
                            color: "white"
                            Accessible.ignored: true
                        }
                    }
                    Text {
                        anchors.centerIn: parent
                        anchors.horizontalCenterOffset: 14
                        text: modelData
                        font.family: "Roboto"
                        font.pixelSize: 15
                        font.bold: true
                        color: page.ink
                        Accessible.ignored: true
                    }
                }
            }
        }
    }

    YtdDatePicker {
        id: payDatePicker
        objectName: "payDatePicker"
        onPicked: (y, m, d) => st.pickPayDateYmd(y, m, d)
    }
    YtdDatePicker {
        id: fyPicker
        objectName: "fyPicker"
        onPicked: (y, m, d) => st.pickFyStartYmd(y, m, d)
    }
}
