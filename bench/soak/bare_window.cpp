// A Qt Quick Controls window with the Material style and nothing of ours in
// it, the size of the toolbox's window: what any such program costs here.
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
ApplicationWindow {
    visible: true
    width: 900
    height: 580
    title: "bare window"
    Button { anchors.centerIn: parent; text: "Button" }
}
)");
    return engine.rootObjects().isEmpty() ? 1 : app.exec();
}
