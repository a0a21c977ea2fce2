// The yardstick for start-up: the smallest Qt Quick program with the Material
// style that shows a window of the app's size in the middle of the screen.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
ApplicationWindow {
    width: 900
    height: 580
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    visible: true
    title: "Bare Quick window"
    Material.theme: Material.Light
    Label { anchors.centerIn: parent; text: "Bare Qt Quick window" }
}
)");
    if (engine.rootObjects().isEmpty())
        return 1;
    return QGuiApplication::exec();
}
