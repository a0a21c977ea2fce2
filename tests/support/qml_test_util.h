#pragma once
// Loading a QML page of the app into a real window for tests that drive it.
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>
#include <memory>

namespace ombrix::test {

// A window holding one item made from `qml` (a QML document's text), e.g.
// "import Ombrix.Mortgage\nMortgageCalculatorPage {}". Shown and exposed.
struct QmlHarness {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *root = nullptr;

    explicit QmlHarness(const QByteArray &qml, QSize size = QSize(1328, 900))
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/Harness.qml")));
        if (component.isError())
            qFatal("%s", qPrintable(component.errorString()));
        window = std::make_unique<QQuickWindow>();
        window->resize(size);
        QObject *obj = component.beginCreate(engine.rootContext());
        root = qobject_cast<QQuickItem *>(obj);
        if (!root)
            qFatal("harness root is not an item");
        root->setParentItem(window->contentItem());
        root->setSize(QSizeF(size));
        component.completeCreate();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("window not exposed");
        window->requestActivate();
        (void)QTest::qWaitForWindowActive(window.get());
    }

    // The page goes before the window and the engine it was made from.
    ~QmlHarness() { delete root; }
    QmlHarness(const QmlHarness &) = delete;
    QmlHarness &operator=(const QmlHarness &) = delete;

    template <typename T = QQuickItem> T *find(const QString &objectName) const
    {
        return root->findChild<T *>(objectName);
    }
};

// Call once in main before QGuiApplication is used (QTEST_MAIN does not).
inline void useMaterialStyle() { QQuickStyle::setStyle(QStringLiteral("Material")); }

} // namespace ombrix::test
