import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Ombrix.Common
import Ombrix.Mortgage

// The Mortgage page: the form on the left, the repayment on the right. Every
// figure comes from the page state; the view only forwards edits, taps,
// focus and choices to it.
Rectangle {
    id: page
    objectName: "mortgagePage"

    // The logo opens the quick calculator; the layout owns the dialog.
    signal calculatorRequested()

    readonly property color indigo: "#283593"
    readonly property color ink: "#1a237e"
    property bool firstFrameHooked: false

    implicitWidth: 1328
    implicitHeight: 900
    color: "white"

    MortgageCalculatorPageState {
        id: pageState
    }

    function hookFirstFrame() {
        if (!firstFrameHooked && Window.window) {
            firstFrameHooked = true
            pageState._calculateAfterFirstFrame(Window.window)
        }
    }
    Component.onCompleted: hookFirstFrame()
    Window.onWindowChanged: hookFirstFrame()

    // Takes the focus when "Calculate" clears it from the boxes.
    Item {
        id: focusSink
        objectName: "focusSink"
        activeFocusOnTab: false
    }

    // Header: title and hint at the left, the logo at the right.
    Item {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        anchors { leftMargin: 56; rightMargin: 56; topMargin: 40 }
        height: 76

        Column {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Text {
                text: "Mortgage Calculator"
                font.family: "Roboto"
                font.pixelSize: 34
                font.bold: true
                color: page.ink
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                text: "Click Button to Enable Ballon Option"
                font.family: "Roboto"
                font.pixelSize: 15
                color: "#6b7280"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Item {
            id: logoSlot
            objectName: "mortgageLogo"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 76
            height: 76
            Accessible.role: Accessible.Button
            Accessible.name: "Quick calculator"
            Accessible.onPressAction: page.calculatorRequested()

            Image {
                anchors.fill: parent
                source: "qrc:/assets/logo/ombrix_logo.png"
                fillMode: Image.PreserveAspectFit
                smooth: true
                mipmap: true
                // A missing picture leaves its place empty.
                visible: status === Image.Ready
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: page.calculatorRequested()
            }
        }
    }

    Item {
        id: columns
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }
        anchors { leftMargin: 56; rightMargin: 56; topMargin: 36; bottomMargin: 24 }

        readonly property real gap: 40
        readonly property real leftWidth: (width - gap) * 5 / 9
        readonly property real rightWidth: (width - gap) * 4 / 9

        Flickable {
            id: formScroll
            objectName: "formScroll"
            x: 0
            y: 0
            width: columns.leftWidth
            height: columns.height
            contentWidth: width
            contentHeight: form.implicitHeight + 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height
            ScrollBar.vertical: ScrollBar { policy: formScroll.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

            Column {
                id: form
                width: formScroll.width
                spacing: 24

                MortgageInputField {
                    id: loanField
                    width: form.width
                    label: "Loan Amount"
                    prefix: "$ "
                    boxObjectName: "loanAmountBox"
                    text: pageState._loanAmountField
                    validator: ThousandsFormatter {}
                    headerRight: Component {
                        Switch {
                            objectName: "balloonSwitch"
                            checked: pageState._balloonEnabled
                            padding: 0
                            topInset: 0
                            bottomInset: 0
                            implicitHeight: 28
                            Material.accent: page.indigo
                            Accessible.name: "Balloon"
                            onToggled: pageState._setBalloonEnabled(checked)
                            FocusRing { shape: parent; controlRadius: 14; gap: 1 }
                        }
                    }
                    onEdited: (text) => { pageState._loanAmountField = text; pageState._calculate() }
                    onTapped: pageState._emptyOnTap("loanAmount")
                    Connections {
                        target: loanField.box
                        function onCursorPositionChanged() { pageState._loanAmountSelectionChanged() }
                        function onSelectionStartChanged() { pageState._loanAmountSelectionChanged() }
                        function onSelectionEndChanged() { pageState._loanAmountSelectionChanged() }
                    }
                }

                Row {
                    width: form.width
                    spacing: 20
                    MortgageInputField {
                        width: (form.width - 20) / 2
                        label: "Interest Rate"
                        suffix: "%"
                        boxObjectName: "interestRateBox"
                        text: pageState._interestRateField
                        onEdited: (text) => { pageState._interestRateField = text; pageState._calculate() }
                        onTapped: pageState._emptyOnTap("interestRate")
                        box.onActiveFocusChanged: pageState._interestRateFocus.hasFocus = box.activeFocus
                    }
                    MortgageInputField {
                        width: (form.width - 20) / 2
                        label: "Loan Term"
                        suffix: " Years"
                        boxObjectName: "loanTermBox"
                        text: pageState._loanTermField
                        validator: LoanTermFilter {}
                        box.inputMethodHints: Qt.ImhDigitsOnly
                        onEdited: (text) => { pageState._loanTermField = text; pageState._calculate() }
                        onTapped: pageState._emptyOnTap("loanTerm")
                    }
                }

                Row {
                    width: form.width
                    spacing: 20
                    MortgageDropdown {
                        width: (form.width - 20) / 2
                        label: "Type"
                        comboObjectName: "repaymentTypeBox"
                        items: pageState.repaymentTypes
                        value: pageState._repaymentType
                        onChosen: (item) => pageState._chooseRepaymentType(item)
                    }
                    MortgageDropdown {
                        width: (form.width - 20) / 2
                        label: "Frequency"
                        comboObjectName: "frequencyBox"
                        items: pageState.frequencies
                        value: pageState._frequency
                        onChosen: (item) => pageState._chooseFrequency(item)
                    }
                }

                Row {
                    width: form.width
                    spacing: 20
                    visible: pageState._balloonEnabled
                    MortgageInputField {
                        width: (form.width - 20) / 2
                        hint: "Balloon %"
                        suffix: "%"
                        boxObjectName: "balloonPercentBox"
                        text: pageState._balloonPercentField
                        onEdited: (text) => { pageState._balloonPercentField = text; pageState._syncBalloonFields("percent") }
                        onTapped: pageState._emptyOnTap("balloonPercent")
                        box.onActiveFocusChanged: pageState._balloonPercentFocus.hasFocus = box.activeFocus
                    }
                    MortgageInputField {
                        width: (form.width - 20) / 2
                        hint: "Balloon $"
                        prefix: "$ "
                        boxObjectName: "balloonAmountBox"
                        text: pageState._balloonAmountField
                        validator: ThousandsFormatter {}
                        onEdited: (text) => { pageState._balloonAmountField = text; pageState._syncBalloonFields("amount") }
                        onTapped: pageState._emptyOnTap("balloonAmount")
                        box.onActiveFocusChanged: pageState._balloonAmountFocus.hasFocus = box.activeFocus
                    }
                }

                Button {
                    id: calculateButton
                    objectName: "calculateButton"
                    width: form.width
                    height: 56
                    text: "Calculate"
                    font.family: "Roboto"
                    font.pixelSize: 17
                    font.bold: true
                    font.capitalization: Font.MixedCase
                    Material.background: page.indigo
                    Material.foreground: "white"
                    Accessible.name: text
                    FocusRing { controlRadius: 4 }
                    onClicked: {
                        focusSink.forceActiveFocus()
                        pageState._calculate()
                    }
                }
            }
        }

        // The result panel, with empty space below it.
        Rectangle {
            id: resultPanel
            objectName: "resultPanel"
            x: columns.leftWidth + columns.gap
            y: 0
            width: columns.rightWidth
            height: 236
            radius: 18
            color: "#eef0fb"
            border.width: 1
            border.color: "#dfe3f6"

            Column {
                anchors.centerIn: parent
                width: parent.width - 48
                spacing: 14
                Text {
                    objectName: "repaymentHeading"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: pageState.repaymentHeading
                    font.family: "Roboto"
                    font.pixelSize: 22
                    font.weight: Font.Medium
                    color: "#374151"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "repaymentAmount"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: pageState.repaymentDisplay
                    font.family: "Roboto"
                    font.pixelSize: 60
                    font.bold: true
                    color: page.ink
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 20
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            ToolButton {
                id: copyButton
                objectName: "copyButton"
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 8
                width: 48
                height: 48
                hoverEnabled: true
                Accessible.name: "Copy repayment amount"
                ToolTip.visible: hovered
                ToolTip.delay: 400
                ToolTip.text: "Copy repayment amount"
                contentItem: Item {
                    CopyIcon {
                        anchors.centerIn: parent
                        width: 20
                        height: 20
                        color: page.indigo
                    }
                }
                onClicked: pageState._copyRepaymentAmount()
                FocusRing { shape: parent; controlRadius: 24; gap: -4 }
            }
        }
    }

    // The transient "Copied …" bar, floating at the bottom of the page.
    Rectangle {
        id: noticeBar
        objectName: "copiedNotice"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 32
        width: noticeText.implicitWidth + 48
        height: 48
        radius: 8
        color: "#323232"
        visible: pageState.notice.length > 0
        Accessible.role: Accessible.AlertMessage
        Accessible.name: noticeText.text

        Text {
            id: noticeText
            anchors.centerIn: parent
            text: pageState.notice
            font.family: "Roboto"
            font.pixelSize: 15
            color: "white"
        }
    }
}
