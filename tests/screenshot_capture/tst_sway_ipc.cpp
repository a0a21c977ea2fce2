// Which windows sway's tree names as full screen: those the overlay takes the
// state from and gives it back to after a capture.
#include "platform/wayland/sway_ipc.h"

#include <QtTest>

using ombrix::platform::sway::fullScreenViewsIn;

class TestSwayIpc : public QObject {
    Q_OBJECT
private slots:
    void fullScreenViews_data();
    void fullScreenViews();
};

void TestSwayIpc::fullScreenViews_data()
{
    QTest::addColumn<QByteArray>("tree");
    QTest::addColumn<QList<qint64>>("views");
    // root > output > workspace > views, as GET_TREE gives it (trimmed)
    const QByteArray head = R"({"id":1,"type":"root","nodes":[{"id":3,"type":"output","nodes":[{"id":4,"type":"workspace",)";
    QTest::newRow("another program full screen")
        << head + R"("fullscreen_mode":0,"nodes":[{"id":7,"pid":500,"fullscreen_mode":1,"nodes":[]},{"id":8,"pid":42,"fullscreen_mode":0,"nodes":[]}],"floating_nodes":[]}]}]})"
        << QList<qint64>{7};
    QTest::newRow("ours only (the overlay)")
        << head + R"("nodes":[{"id":8,"pid":42,"fullscreen_mode":1,"nodes":[]}],"floating_nodes":[]}]}]})"
        << QList<qint64>{};
    QTest::newRow("floating, global full screen")
        << head + R"("nodes":[],"floating_nodes":[{"id":9,"pid":501,"fullscreen_mode":2,"nodes":[]}]}]}]})"
        << QList<qint64>{9};
    QTest::newRow("a split container")
        << head + R"("nodes":[{"id":10,"type":"con","fullscreen_mode":1,"nodes":[{"id":11,"pid":502,"fullscreen_mode":0,"nodes":[]}]}]}]}]})"
        << QList<qint64>{10};
    QTest::newRow("not JSON") << QByteArray("sway") << QList<qint64>{};
}

void TestSwayIpc::fullScreenViews()
{
    QFETCH(QByteArray, tree);
    QFETCH(QList<qint64>, views);
    QCOMPARE(fullScreenViewsIn(tree, 42), views);
}

QTEST_GUILESS_MAIN(TestSwayIpc)
#include "tst_sway_ipc.moc"
