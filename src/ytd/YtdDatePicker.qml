import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Ombrix.Common

// Modal calendar: opened with the first, initial and last selectable dates and
// today's ([year, month, day] triples, month 1-12); emits `picked` with the chosen
// date, or closes without a word when cancelled.
Popup {
    id: picker

    signal picked(int year, int month, int day)

    property int firstKey: 0
    property int lastKey: 0
    property int selectedKey: 0
    property int todayKey: 0     // the state's today, not the toolkit's clock
    property int shownYear: 2000
    property int shownMonth: 0   // 0-11, as MonthGrid counts

    readonly property color navy: "#1a237e"

    function keyOf(y, m, d) { return y * 10000 + m * 100 + d }
    function yearOf(key) { return Math.floor(key / 10000) }
    function monthOf(key) { return Math.floor(key / 100) % 100 }
    function dayOf(key) { return key % 100 }
    function monthIndex(y, m0) { return y * 12 + m0 }

    function openWith(first, initial, last, today) {
        firstKey = keyOf(first[0], first[1], first[2])
        todayKey = keyOf(today[0], today[1], today[2])
        lastKey = keyOf(last[0], last[1], last[2])
        // An initial date outside the range opens at the nearest end of it.
        selectedKey = Math.min(Math.max(keyOf(initial[0], initial[1], initial[2]), firstKey), lastKey)
        shownYear = yearOf(selectedKey)
        shownMonth = monthOf(selectedKey) - 1
        open()
        grid.forceActiveFocus()
    }

    function showMonth(delta) {
        const idx = monthIndex(shownYear, shownMonth) + delta
        if (idx < monthIndex(yearOf(firstKey), monthOf(firstKey) - 1)
                || idx > monthIndex(yearOf(lastKey), monthOf(lastKey) - 1))
            return
        shownYear = Math.floor(idx / 12)
        shownMonth = idx % 12
    }

    function accept() {
        if (selectedKey < firstKey || selectedKey > lastKey)
            return
        close()
        picked(yearOf(selectedKey), monthOf(selectedKey), dayOf(selectedKey))
    }

    parent: Overlay.overlay
    // Centred by hand: the popup's own centring misses a scale that
    // changes with the window.
    x: parent ? Math.round((parent.width - width * scale) / 2) : 0
    y: parent ? Math.round((parent.height - height * scale) / 2) : 0
    modal: true
    dim: true
    focus: true
    padding: 0
    width: 344
    // Its own size where it fits; in a smaller window the whole picker shrinks
    // (about the top-left corner, which the popup's placement expects). The
    // toolkit's opening animation sets the scale: fade instead.
    scale: WindowFit.scale(width, height, parent ? parent.width : 0, parent ? parent.height : 0)
    transformOrigin: Popup.TopLeft
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 } }
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Material.accent: navy
    background: Rectangle {
        radius: 14
        color: "white"
        border.color: "#d9dce1"
    }

    contentItem: ColumnLayout {
        spacing: 0
        Accessible.role: Accessible.Dialog
        Accessible.name: "Select date"

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 84
            radius: 14
            color: picker.navy
            Rectangle { // square off the lower corners
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 14
                color: picker.navy
            }
            Column {
                x: 22
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Text {
                    text: "SELECT DATE"
                    font.family: "Roboto"
                    font.pixelSize: 12
                    font.letterSpacing: 1
                    color: "#c5cae9"
                    Accessible.ignored: true
                }
                Text {
                    text: Qt.formatDate(new Date(picker.yearOf(picker.selectedKey),
                                                 picker.monthOf(picker.selectedKey) - 1,
                                                 picker.dayOf(picker.selectedKey)), "ddd, d MMM yyyy")
                    font.family: "Roboto"
                    font.pixelSize: 26
                    font.bold: true
                    color: "white"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 8
            ToolButton {
                text: "‹"
                font.pixelSize: 26
                objectName: "previousMonth"
                enabled: picker.monthIndex(picker.shownYear, picker.shownMonth)
                         > picker.monthIndex(picker.yearOf(picker.firstKey), picker.monthOf(picker.firstKey) - 1)
                onClicked: picker.showMonth(-1)
                Accessible.name: "Previous month"
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: Qt.locale("en_AU").standaloneMonthName(picker.shownMonth) + " " + picker.shownYear
                font.family: "Roboto"
                font.pixelSize: 17
                font.bold: true
                color: "#111827"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            ToolButton {
                text: "›"
                font.pixelSize: 26
                objectName: "nextMonth"
                enabled: picker.monthIndex(picker.shownYear, picker.shownMonth)
                         < picker.monthIndex(picker.yearOf(picker.lastKey), picker.monthOf(picker.lastKey) - 1)
                onClicked: picker.showMonth(1)
                Accessible.name: "Next month"
            }
        }

        DayOfWeekRow {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            locale: Qt.locale("en_AU")
            delegate: Text {
                required property string shortName
                text: shortName.charAt(0)
                horizontalAlignment: Text.AlignHCenter
                font.family: "Roboto"
                font.pixelSize: 13
                color: "#6b7280"
                Accessible.ignored: true
            }
        }

        MonthGrid {
            id: grid
            objectName: "monthGrid"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            implicitHeight: 6 * 40
            month: picker.shownMonth
            year: picker.shownYear
            locale: Qt.locale("en_AU")
            focus: true
            spacing: 0

            Keys.onPressed: event => {
                if (event.key === Qt.Key_PageUp) { picker.showMonth(-1); event.accepted = true }
                else if (event.key === Qt.Key_PageDown) { picker.showMonth(1); event.accepted = true }
                else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) { picker.accept(); event.accepted = true }
            }

            delegate: Item {
                id: cell
                required property int day
                required property int month
                required property int year
                readonly property int key: picker.keyOf(year, month + 1, day)
                readonly property bool inMonth: month === grid.month
                readonly property bool selectable: key >= picker.firstKey && key <= picker.lastKey
                readonly property bool selected: key === picker.selectedKey
                readonly property bool marksToday: key === picker.todayKey
                objectName: inMonth ? "day-" + key : ""
                implicitHeight: 40
                implicitWidth: 40
                opacity: inMonth ? 1 : 0
                Accessible.role: Accessible.Button
                Accessible.name: day + " " + Qt.locale("en_AU").standaloneMonthName(month) + " " + year
                Accessible.ignored: !inMonth

                Rectangle {
                    anchors.centerIn: parent
                    width: 36
                    height: 36
                    radius: 18
                    color: cell.selected ? picker.navy : (hover.hovered && cell.selectable ? "#e8eaf6" : "transparent")
                    border.width: cell.marksToday && !cell.selected ? 1 : 0
                    border.color: picker.navy
                }
                Text {
                    anchors.centerIn: parent
                    text: cell.day
                    font.family: "Roboto"
                    font.pixelSize: 15
                    font.bold: cell.selected
                    color: cell.selected ? "white" : (cell.selectable ? "#111827" : "#c4c8cf")
                    Accessible.ignored: true
                }
                HoverHandler { id: hover; enabled: cell.inMonth }
                TapHandler {
                    enabled: cell.inMonth && cell.selectable
                    onTapped: picker.selectedKey = cell.key
                    onDoubleTapped: { picker.selectedKey = cell.key; picker.accept() }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            Layout.topMargin: 4
            spacing: 8
            Item { Layout.fillWidth: true }
            Button {
                objectName: "pickerCancel"
                text: "Cancel"
                flat: true
                onClicked: picker.close()
                Accessible.name: text
            }
            Button {
                objectName: "pickerOk"
                text: "OK"
                flat: true
                font.bold: true
                onClicked: picker.accept()
                Accessible.name: text
            }
        }
    }
}
