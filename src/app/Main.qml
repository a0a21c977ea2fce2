import QtQuick
import QtQuick.Controls

ApplicationWindow {
    visible: true
    width: 900
    height: 580
    title: "Ombrix Toolbox"
}
