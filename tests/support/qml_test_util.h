#pragma once
// Loading a QML page of the app into a real window for tests that drive it.
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>
#include <algorithm>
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

// The rows an open list shows (its visible buttons below `content`, the
// popup's contentItem), top to bottom.
inline QList<QQuickItem *> listRows(QQuickItem *content)
{
    QList<QQuickItem *> rows;
    const auto collect = [&rows](const auto &self, QQuickItem *at) -> void {
        if (at->inherits("QQuickAbstractButton") && at->isVisible())
            rows << at;
        else
            for (QQuickItem *child : at->childItems())
                self(self, child);
    };
    collect(collect, content);
    std::sort(rows.begin(), rows.end(),
              [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y(); });
    return rows;
}

// Call once in main before QGuiApplication is used (QTEST_MAIN does not).
inline void useMaterialStyle() { QQuickStyle::setStyle(QStringLiteral("Material")); }

} // namespace ombrix::test
