// "Start at login" on Linux: the autostart entry's Exec value, read back the
// way a desktop reads it (GLib's launcher) with paths a shell would mangle,
// and the entry's life: written whole, read as on or off, removed.
#include "app/start_at_login.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace ombrix::app;

// Each slot whose name ends in _data fills a table, and Qt Test runs the slot of the same name
// once per row.
class TstStartAtLogin : public QObject {
    Q_OBJECT

    static void write(const QString &path, const QByteArray &bytes)
    {
        // Opening a file does not create its parent folders.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // On failure QVERIFY leaves the function with a bare return, so this helper has to stay
        // void.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    void execArgument_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("inFile");
        QTest::newRow("plain") << "/usr/bin/ombrix-toolbox" << "\"/usr/bin/ombrix-toolbox\"";
        QTest::newRow("spaces") << "/opt/Ombrix Toolbox/bin/ombrix-toolbox" << "\"/opt/Ombrix Toolbox/bin/ombrix-toolbox\"";
        // Two layers of escaping add up. Quoting inside Exec turns $ into \$, then the desktop
        // file's string rules double the backslash, so the file holds \\$. The C++ literal doubles
        // each backslash once more.
        QTest::newRow("dollar") << "/home/a/$HOME/x" << "\"/home/a/\\\\$HOME/x\"";
        QTest::newRow("double quote") << "/tmp/a\"b/x" << "\"/tmp/a\\\\\"b/x\"";
        QTest::newRow("backtick") << "/tmp/`id`/x" << "\"/tmp/\\\\`id\\\\`/x\"";
        // One backslash becomes two by quoting and four by the string rules, so a\b is written
        // with four in the file.
        QTest::newRow("backslash") << "/tmp/a\\b/x" << "\"/tmp/a\\\\\\\\b/x\"";
        // A lone % starts a field code in Exec, and %u would be replaced by a URL; doubled, it
        // stands for itself.
        QTest::newRow("percent, not a field code") << "/tmp/100%u/x" << "\"/tmp/100%%u/x\"";
        // Inside double quotes these characters have no special meaning in Exec, so they pass
        // unchanged.
        QTest::newRow("single quote and shell words") << "/tmp/it's; rm -rf ~ & | >x" << "\"/tmp/it's; rm -rf ~ & | >x\"";
        QTest::newRow("not ASCII") << QString::fromUtf8("/home/zoë/工具/ombrix-toolbox")
                                   << QString::fromUtf8("\"/home/zoë/工具/ombrix-toolbox\"");
    }
    void execArgument()
    {
        QFETCH(QString, path);
        QFETCH(QString, inFile);
        // Comparing with a filled optional also fails when the function returns no value at all.
        QCOMPARE(desktopExecArgument(path), std::optional<QString>(inFile));
    }

    void controlCharactersCannotBeWritten_data()
    {
        QTest::addColumn<QString>("path");
        // Written raw, the line feed would end the Exec line, and the rest of the path would be
        // read as a key of its own.
        QTest::newRow("line feed") << "/tmp/a\nExec=evil";
        QTest::newRow("tab") << "/tmp/a\tb";
        QTest::newRow("carriage return") << "/tmp/a\rb";
    }
    void controlCharactersCannotBeWritten()
    {
        QFETCH(QString, path);
        QVERIFY(!desktopExecArgument(path));
        QTemporaryDir dir;
        const QString entry = dir.filePath("autostart/ombrix-toolbox.desktop");
        // The returned optional carries a failure: a value means the write failed, an empty one
        // means success. The tests below therefore write !writeAutostartEntry(...) for a good
        // write.
        QVERIFY(writeAutostartEntry(entry, path).has_value());
        // The path has to be refused before anything appears under the entry's name.
        QVERIFY(!QFile::exists(entry));
    }

    void entryFolder_data()
    {
        QTest::addColumn<QByteArray>("configHome");
        QTest::addColumn<QString>("expected");
        QTest::newRow("XDG_CONFIG_HOME") << QByteArray("/srv/cfg") << "/srv/cfg/autostart/ombrix-toolbox.desktop";
        // An empty byte array tells the test to remove the variable altogether.
        QTest::newRow("unset") << QByteArray() << QDir::homePath() + "/.config/autostart/ombrix-toolbox.desktop";
        // The XDG base directory rules say that relative paths in these variables are to be
        // ignored, so the default under the home folder applies.
        QTest::newRow("relative is ignored") << QByteArray("cfg")
                                             << QDir::homePath() + "/.config/autostart/ombrix-toolbox.desktop";
    }
    void entryFolder()
    {
        QFETCH(QByteArray, configHome);
        QFETCH(QString, expected);
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        if (configHome.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configHome);
        const QString path = autostartEntryPath();
        // The variable is set back before the comparison, because a failing QCOMPARE returns at
        // once and later rows would run with the wrong folder.
        qputenv("XDG_CONFIG_HOME", saved);
        QCOMPARE(path, expected);
    }

    void entryText()
    {
        const auto text = autostartEntryText("/opt/Ombrix Toolbox/ombrix-toolbox");
        QVERIFY(text);
        // The whole text is compared, so key order, the quotes around the path with its space and
        // the last line end all count.
        QCOMPARE(*text, QStringLiteral("[Desktop Entry]\n"
                                       "Type=Application\n"
                                       "Name=Ombrix Toolbox\n"
                                       "Comment=Starts Ombrix Toolbox at login, so its screenshot hotkey works at once\n"
                                       "Exec=\"/opt/Ombrix Toolbox/ombrix-toolbox\"\n"
                                       "Icon=ombrix-toolbox\n"
                                       "Terminal=false\n"
                                       "X-GNOME-Autostart-enabled=true\n"));
    }

    void entryReadsOnOrOff_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("active");
        // The X-GNOME-Autostart-enabled key is absent here, which counts as on; only an explicit
        // false switches the entry off.
        QTest::newRow("ours") << QByteArray("[Desktop Entry]\nType=Application\nExec=/x\n") << true;
        QTest::newRow("hidden by the desktop") << QByteArray("[Desktop Entry]\nExec=/x\nHidden=true\n") << false;
        QTest::newRow("GNOME switched it off") << QByteArray("[Desktop Entry]\nExec=/x\nX-GNOME-Autostart-enabled=false\n")
                                               << false;
        QTest::newRow("Hidden=false") << QByteArray("[Desktop Entry]\nExec=/x\nHidden=false\n") << true;
        // Keys belong to the group above them, so this Hidden speaks of the action and not of the
        // entry. A plain search for the text "Hidden=true" would get this row wrong.
        QTest::newRow("another group's key") << QByteArray("[Desktop Entry]\nExec=/x\n[Desktop Action a]\nHidden=true\n")
                                             << true;
    }
    void entryReadsOnOrOff()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, active);
        QTemporaryDir dir;
        const QString entry = dir.filePath("autostart/ombrix-toolbox.desktop");
        // The file does not exist yet, and a missing entry reads as off.
        QVERIFY(!autostartEntryActive(entry));
        write(entry, content);
        QCOMPARE(autostartEntryActive(entry), active);
    }

    // Written whole through a temporary file beside it; replaced, then removed.
    void writeReplaceRemove()
    {
        QTemporaryDir dir;
        // Neither cfg nor autostart exists yet, so the write has to create both folders.
        const QString entry = dir.filePath("cfg/autostart/ombrix-toolbox.desktop");
        QVERIFY(!writeAutostartEntry(entry, "/first/ombrix-toolbox"));
        QVERIFY(autostartEntryActive(entry));
        // The second write has to replace an existing file, and the longer path shows that the
        // content is new.
        QVERIFY(!writeAutostartEntry(entry, "/second place/ombrix-toolbox"));
        QFile f(entry);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("Exec=\"/second place/ombrix-toolbox\"\n"));
        // A listing with this one name shows that no temporary file was left in plain view beside
        // the entry.
        QCOMPARE(QDir(QFileInfo(entry).absolutePath()).entryList(QDir::Files), QStringList{"ombrix-toolbox.desktop"});
        QVERIFY(!removeAutostartEntry(entry));
        QVERIFY(!QFile::exists(entry));
        QVERIFY(!removeAutostartEntry(entry)); // already gone: no failure
    }

    // A desktop starts the entry through its launcher: GLib's here (the one
    // GNOME, Xfce and others use). The program found must be the file at the
    // exact path, whatever the path holds, and no shell may see it. (A "%" is
    // written as the format asks, "%%", but GLib looks for the program before
    // it undoes that, so it cannot start such a path at all: no row for it.)
    void desktopLauncherRunsTheExactPath_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("spaces") << "Ombrix Toolbox 5";
        QTest::newRow("dollar and braces") << "$HOME ${PATH} $(id)";
        QTest::newRow("quotes") << "it's \"quoted\"";
        QTest::newRow("backtick and backslash") << "`touch pwned` a\\b";
        QTest::newRow("shell words") << "a; b & c | d > e";
    }
    void desktopLauncherRunsTheExactPath()
    {
        QFETCH(QString, folder);
        const QString gio = QStandardPaths::findExecutable("gio");
        if (gio.isEmpty())
            QSKIP("gio (libglib2.0-bin) is not installed");
        QTemporaryDir dir;
        // The odd characters go into a folder name, so they sit in the middle of the path and must
        // survive both the writing and the launcher's reading.
        const QString exe = dir.filePath(folder + "/ombrix-toolbox");
        const QString marker = dir.filePath("started-as");
        // Stands in for the program: says where it was started from.
        write(exe, "#!/bin/sh\nprintf '%s|%s' \"$0\" \"$#\" > \"$OMBRIX_MARKER\"\n");
        // A script without the execute bit cannot be started.
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString entry = dir.filePath("autostart/ombrix-toolbox.desktop");
        QVERIFY(!writeAutostartEntry(entry, exe));

        QProcess launch;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("OMBRIX_MARKER", marker);
        launch.setProcessEnvironment(env);
        // If a shell did run the `touch pwned` row, its file would land in this folder, where the
        // check at the end looks for it.
        launch.setWorkingDirectory(dir.path());
        launch.start(gio, {"launch", entry});
        QVERIFY(launch.waitForFinished(20000));
        QVERIFY2(launch.exitCode() == 0, launch.readAllStandardError().constData());
        // The launcher may return before the program has written its line, so the marker is polled
        // until it has content.
        QTRY_VERIFY(QFileInfo(marker).size() > 0);
        QFile m(marker);
        QVERIFY(m.open(QIODevice::ReadOnly));
        // The 0 shows that no part of the path was split off as an argument, which is what an
        // unquoted space would cause.
        QCOMPARE(QString::fromUtf8(m.readAll()), exe + "|0");
        // Nothing of the path ran as a command.
        QVERIFY(!QFile::exists(dir.filePath("pwned")));
        QVERIFY(!QFile::exists(dir.filePath("e")));
    }
};

QTEST_GUILESS_MAIN(TstStartAtLogin)
#include "tst_start_at_login.moc"
