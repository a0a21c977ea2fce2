// Starting the real executable on a Qt platform that has no global hotkeys or
// screen copy: one start-up failure line naming the reason, exit code 1, no
// crash and no window.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TstStartupPlatform : public QObject {
    Q_OBJECT
private slots:
    void unsupportedPlatform_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("reason");
        QTest::newRow("offscreen") << "offscreen" << "start with QT_QPA_PLATFORM=xcb";
        QTest::newRow("minimal") << "minimal" << "start with QT_QPA_PLATFORM=xcb";
        // No compositor (and here no plugin either): Qt's own fatal error
        // becomes our line.
        QTest::newRow("wayland without a compositor") << "wayland" << "the Qt platform \"wayland\" could not start";
        QTest::newRow("unknown plugin") << "nosuchplatform" << "the Qt platform \"nosuchplatform\" could not start";
    }
    void unsupportedPlatform()
    {
        QFETCH(QString, platform);
        QFETCH(QString, reason);
        QTemporaryDir runtime, data;
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", platform);
        env.insert("WAYLAND_DISPLAY", "ombrix-no-compositor");
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("XDG_DATA_HOME", data.path());
        env.insert("XDG_CONFIG_HOME", data.path());
        env.remove("DISPLAY");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(OMBRIX_EXECUTABLE, {});
        QVERIFY(p.waitForFinished(30000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        QStringList failures;
        for (const QString &l : lines)
            if (l.startsWith(QString::fromUtf8("启动失败: ")))
                failures << l;
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().contains(reason), qPrintable(failures.first()));
        QVERIFY2(failures.first().contains(platform), qPrintable(failures.first()));
    }
};

QTEST_GUILESS_MAIN(TstStartupPlatform)
#include "tst_startup_platform.moc"
