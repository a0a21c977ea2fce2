// The render loop asked for before start-up: the main thread draws with the
// OpenGL backend on Windows, Qt chooses everywhere else, and a user's own
// choice stands.
#include "platform/session.h"

#include <QMap>
#include <QtTest>

using ombrix::platform::renderLoopFor;

class TstRenderLoop : public QObject {
    Q_OBJECT
private slots:
    void chosen_data()
    {
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("userLoop");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Windows, OpenGL") << true << "opengl" << "" << "basic";
        QTest::newRow("Windows, OpenGL in capitals") << true << " OpenGL " << "" << "basic";
        QTest::newRow("Windows, Direct3D by default") << true << "" << "" << "";
        QTest::newRow("Windows, Direct3D 11") << true << "d3d11" << "" << "";
        QTest::newRow("Windows, OpenGL, the user's loop") << true << "opengl" << "threaded" << "";
        QTest::newRow("Linux, OpenGL") << false << "opengl" << "" << "";
    }
    void chosen()
    {
        QFETCH(bool, windows);
        QFETCH(QString, backend);
        QFETCH(QString, userLoop);
        QFETCH(QString, expected);
        const QMap<QByteArray, QByteArray> env{{"QSG_RHI_BACKEND", backend.toUtf8()},
                                               {"QSG_RENDER_LOOP", userLoop.toUtf8()}};
        const QByteArray loop = renderLoopFor(windows, [&](const char *name) { return env.value(name); });
        QCOMPARE(QString::fromUtf8(loop), expected);
    }
};

QTEST_GUILESS_MAIN(TstRenderLoop)
#include "tst_render_loop.moc"
