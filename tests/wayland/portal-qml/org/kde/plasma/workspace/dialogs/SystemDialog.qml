// Stands in for the Plasma workspace's dialog type, which the KDE portal
// builds its dialogs on even when it shows none (non-interactive screenshots,
// shortcuts). Only the properties and signals those dialogs use; never shown.
import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15 as QQC2

Window {
    id: root
    property string mainText
    property string subtitle
    property string iconName
    property bool acceptable: true
    property int standardButtons
    property list<QtObject> actions
    property alias dialogButtonBox: buttons
    default property alias content: holder.data

    signal accept()
    signal reject()

    function present() {}

    Item { id: holder }
    QQC2.DialogButtonBox { id: buttons; standardButtons: root.standardButtons }
}
