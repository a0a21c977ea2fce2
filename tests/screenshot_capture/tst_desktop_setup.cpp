// The settings menu's part for what the desktop keeps: GNOME's custom
// keybinding written and read back through the real gsettings (a key file
// store and a schema of the test's own), and the state the menu and the
// refusal notice show, against a stand-in desktop.
#include "capture_fakes.h"

#include "platform/fake/fake_desktop_setup_service.h"
#include "platform/wayland/gnome_desktop_setup.h"
#include "screenshot/desktop_setup.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace ombrix;
using platform::FakeDesktopSetupService;
using platform::ScreenshotPermission;

// Checks three layers of the desktop setup, from plain text up to the state the menu shows.
// Table-driven tests first cover the conversions of string lists, accelerators and command lines;
// one test then drives GnomeDesktopSetup against real gsettings processes; the rest run
// screenshot::DesktopSetup against FakeDesktopSetupService and compare its state, its signals and
// the calls the fake recorded. No fixture is shared: each test builds its own service, declared
// before the DesktopSetup that points to it so that it is destroyed later. The GNOME test does
// change the environment of the whole process, and those variables stay set for the tests declared
// after it.
class TestDesktopSetup : public QObject {
    Q_OBJECT
private slots:
    void gvariantListsRoundTrip_data();
    void gvariantListsRoundTrip();
    void unreadableGVariantText_data();
    void unreadableGVariantText();
    void acceleratorsBothWays_data();
    void acceleratorsBothWays();
    void commandLineSplitsBackToTheWords_data();
    void commandLineSplitsBackToTheWords();

    void gnomeKeybindingWrittenReadAndRemoved();

    void keybindingRows_data();
    void keybindingRows();
    void failedWriteKeepsWhatTheDesktopHas();
    void refusalShownOnceUntilAskedAgain();
    void otherFailuresShowNothing();
    void askAgainThatFailsKeepsTheRefusal();
};

void TestDesktopSetup::gvariantListsRoundTrip_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("text");
    // An empty list has no element to take a type from, so its text form must carry the type:
    // "@as" marks an array of strings.
    QTest::newRow("empty") << QStringList{} << "@as []";
    QTest::newRow("one path") << QStringList{"/org/x/custom0/"} << "['/org/x/custom0/']";
    QTest::newRow("two") << QStringList{"/a/", "/b/"} << "['/a/', '/b/']";
    // With the C++ escapes removed the text is ['it\'s', 'a\\b']: the quote gets a backslash and
    // the backslash is doubled.
    QTest::newRow("quote and backslash") << QStringList{"it's", "a\\b"} << "['it\\'s', 'a\\\\b']";
}

// Each row is checked in both directions, so the text must match to the character: single quotes,
// and one space after each comma.
void TestDesktopSetup::gvariantListsRoundTrip()
{
    QFETCH(QStringList, values);
    QFETCH(QString, text);
    QCOMPARE(platform::gvariantText(values), text);
    // The optional tells an empty list from a failure: "@as []" must give a list with no elements,
    // not nullopt.
    QCOMPARE(platform::parseGVariantStrings(text), std::optional<QStringList>(values));
}

void TestDesktopSetup::unreadableGVariantText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("unclosed list") << "['/a/'";
    // The quote never closes, so the bracket belongs to the string and the list has no end either.
    QTest::newRow("unclosed string") << "['/a/]";
    QTest::newRow("no comma") << "['/a/' '/b/']";
    QTest::newRow("number") << "42";
    // Strings outside brackets are not a list; the whole text is refused instead of the first
    // string being returned.
    QTest::newRow("two bare strings") << "'a', 'b'";
}

void TestDesktopSetup::unreadableGVariantText()
{
    QFETCH(QString, text);
    QCOMPARE(platform::parseGVariantStrings(text), std::nullopt);
}

// Reading accepts more spellings than writing produces. Rows with written set to false are checked
// only from accelerator to hotkey.
void TestDesktopSetup::acceleratorsBothWays_data()
{
    QTest::addColumn<QString>("accelerator");
    QTest::addColumn<QString>("hotkey"); // what is read back
    QTest::addColumn<bool>("written");   // the accelerator is what we write for the hotkey
    QTest::newRow("F1") << "F1" << "F1" << true;
    QTest::newRow("Alt+A") << "<Alt>a" << "Alt+A" << true;
    QTest::newRow("Ctrl+Alt+A") << "<Control><Alt>a" << "Ctrl+Alt+A" << true;
    // Reads the same as <Control><Alt>a, but the hotkey turns back into that other spelling, so
    // the way back would not match.
    QTest::newRow("as GNOME Settings writes it") << "<Primary><Alt>A" << "Ctrl+Alt+A" << false;
    // An accelerator with no hotkey value of ours comes back unchanged, neither empty nor cut down
    // to a similar key.
    QTest::newRow("another key") << "<Super>a" << "<Super>a" << false;
    // Shift must not be dropped on the way: read as Alt+A, this would pass for a key the user did
    // not bind.
    QTest::newRow("Shift as well") << "<Shift><Alt>a" << "<Shift><Alt>a" << false;
}

void TestDesktopSetup::acceleratorsBothWays()
{
    QFETCH(QString, accelerator);
    QFETCH(QString, hotkey);
    QFETCH(bool, written);
    QCOMPARE(platform::hotkeyValueOfAccelerator(accelerator), hotkey);
    if (written)
        QCOMPARE(platform::gnomeAccelerator(hotkey), accelerator);
}

void TestDesktopSetup::commandLineSplitsBackToTheWords_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::newRow("plain") << QStringList{"/usr/local/bin/ombrix-toolbox", "--capture"};
    QTest::newRow("space") << QStringList{"/opt/Ombrix Toolbox/ombrix-toolbox", "--capture"};
    // Each of these characters means something to a shell: the quote could end the quoting early,
    // $HOME could expand and the backticks could run x.
    QTest::newRow("quote and dollar") << QStringList{"/home/o'neil/$HOME/`x`/ombrix-toolbox", "--capture"};
}

void TestDesktopSetup::commandLineSplitsBackToTheWords()
{
    QFETCH(QStringList, words);
    const QString line = platform::gnomeCommandLine(words);
    if (words.first().contains(' '))
        QVERIFY(line.startsWith('\''));
    // GNOME splits it by the shell's rules: a POSIX shell must give the
    // same words back, with nothing expanded.
    QProcess sh;
    // The line goes into the script unquoted so that sh does the splitting, while "$w" is quoted
    // so that a word is not split again. The "space" row must print two lines, not three. Skipping
    // empty parts drops the piece after the last newline.
    sh.start("/bin/sh", {"-c", "for w in " + line + "; do printf '%s\\n' \"$w\"; done"});
    QVERIFY(sh.waitForFinished(5000));
    QCOMPARE(QString::fromUtf8(sh.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts), words);
}

namespace {

// The two schemas the keybinding uses, as far as it reads and writes them.
constexpr char kSchemas[] = R"(<schemalist>
  <schema id="org.gnome.settings-daemon.plugins.media-keys" path="/org/gnome/settings-daemon/plugins/media-keys/">
    <key name="custom-keybindings" type="as"><default>[]</default></key>
  </schema>
  <schema id="org.gnome.settings-daemon.plugins.media-keys.custom-keybinding">
    <key name="name" type="s"><default>''</default></key>
    <key name="command" type="s"><default>''</default></key>
    <key name="binding" type="s"><default>''</default></key>
  </schema>
</schemalist>
)";

// Reads through a separate process, so it sees what reached the store and not what an object
// remembers. The value keeps its GVariant quotes: an empty setting reads as two quote characters,
// while a failed call gives an empty string, so the two cannot be confused.
QString gsettingsGet(const QStringList &args)
{
    QProcess p;
    p.start("gsettings", QStringList{"get"} + args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

// The order matters: the schemas are compiled and the environment is set before the first
// gsettings call and before GnomeDesktopSetup exists, because child processes inherit the
// environment as it is when they start.
void TestDesktopSetup::gnomeKeybindingWrittenReadAndRemoved()
{
    if (QStandardPaths::findExecutable("gsettings").isEmpty() ||
        QStandardPaths::findExecutable("glib-compile-schemas").isEmpty())
        QSKIP("needs gsettings and glib-compile-schemas");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir().mkpath(dir.filePath("schemas"));
    QFile xml(dir.filePath("schemas/media-keys.gschema.xml"));
    QVERIFY(xml.open(QIODevice::WriteOnly));
    xml.write(kSchemas);
    // Closing flushes the file; the compiler in the next step reads it from disk.
    xml.close();
    QCOMPARE(QProcess::execute("glib-compile-schemas", {dir.filePath("schemas")}), 0);
    qputenv("GSETTINGS_SCHEMA_DIR", dir.filePath("schemas").toUtf8());
    // Together with XDG_CONFIG_HOME inside the temporary folder, this keeps every write away from
    // the settings of whoever runs the test.
    qputenv("GSETTINGS_BACKEND", "keyfile");
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    // The variable is a colon-separated list, so GNOME has to be found as one entry of it, not as
    // the whole value.
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    // No session bus: no shortcuts portal answers.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.filePath("no-bus").toUtf8());

    // A binding of the user's own stays as it is.
    const QString list = "org.gnome.settings-daemon.plugins.media-keys";
    QCOMPARE(QProcess::execute("gsettings", {"set", list, "custom-keybindings", "['/custom0/']"}), 0);

    platform::GnomeDesktopSetup gnome;
    QVERIFY(gnome.keybindingOffered());
    const QStringList command{"/opt/Ombrix Toolbox/ombrix-toolbox", "--capture"};
    QCOMPARE(gnome.boundKey(command), QString());
    gnome.bindKey("Ctrl+Alt+A", command);
    const QString ours = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/ombrix-toolbox/";
    QCOMPARE(gsettingsGet({list, "custom-keybindings"}), "['/custom0/', '" + ours + "']");
    // The custom-keybinding schema has no path of its own, as it serves many entries; gsettings
    // then needs the path after a colon.
    const QString schema = list + ".custom-keybinding:" + ours;
    QCOMPARE(gsettingsGet({schema, "binding"}), "'<Control><Alt>a'");
    // (gsettings prints a string holding ' in double quotes)
    QCOMPARE(gsettingsGet({schema, "command"}), "\"'/opt/Ombrix Toolbox/ombrix-toolbox' --capture\"");
    QCOMPARE(gnome.boundKey(command), "Ctrl+Alt+A");
    // Another program's path: not ours.
    QCOMPARE(gnome.boundKey({"/usr/bin/ombrix-toolbox", "--capture"}), QString());

    // Again with another key: one entry, the new key.
    gnome.bindKey("F1", command);
    // Binding again must reuse the path already listed, not append it a second time.
    QCOMPARE(gsettingsGet({list, "custom-keybindings"}), "['/custom0/', '" + ours + "']");
    QCOMPARE(gnome.boundKey(command), "F1");

    gnome.unbindKey();
    QCOMPARE(gsettingsGet({list, "custom-keybindings"}), "['/custom0/']");
    // The entry's own command is emptied too; taking the path off the list alone would leave it
    // behind in the store.
    QCOMPARE(gsettingsGet({schema, "command"}), "''");
    QCOMPARE(gnome.boundKey(command), QString());

    // Off GNOME nothing is offered.
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    // A new object is made after the variable changes, so nothing the earlier one may have kept
    // plays a part.
    QVERIFY(!platform::GnomeDesktopSetup().keybindingOffered());
}

void TestDesktopSetup::keybindingRows_data()
{
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("boundKey"); // what the desktop binds to our command
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("afterToggle"); // the call the button makes
    QTest::newRow("not set") << true << "" << "This desktop takes no hotkey from programs: let it run the capture on F1."
                             << "Set Up in Desktop" << "bind F1 /opt/ombrix-toolbox --capture";
    QTest::newRow("set") << true << "F1" << "The desktop runs the capture on F1." << "Remove from Desktop" << "unbind";
    // A binding to a key other than the chosen one counts as not set, so the button binds again
    // instead of removing.
    QTest::newRow("another key") << true << "Alt+A" << "The desktop runs the capture on Alt+A, not on F1."
                                 << "Set Up in Desktop" << "bind F1 /opt/ombrix-toolbox --capture";
    // The last two columns are not a button press here: the test returns before the toggle when
    // nothing is offered.
    QTest::newRow("not offered") << false << "" << "" << "Set Up in Desktop" << "bind F1 /opt/ombrix-toolbox --capture";
}

void TestDesktopSetup::keybindingRows()
{
    QFETCH(bool, offered);
    QFETCH(QString, boundKey);
    QFETCH(QString, text);
    QFETCH(QString, action);
    QFETCH(QString, afterToggle);
    FakeDesktopSetupService desktop;
    desktop.offered = offered;
    const QStringList command{"/opt/ombrix-toolbox", "--capture"};
    if (!boundKey.isEmpty()) {
        desktop.key = boundKey;
        desktop.command = command;
    }
    screenshot::DesktopSetup setup;
    setup.setService(&desktop);
    setup.setCommand(command);
    setup.setHotkeyType("F1");
    // Attached after the setters, so the count holds only what refresh() emits.
    QSignalSpy changed(&setup, &screenshot::DesktopSetup::changed);
    setup.refresh();
    QCOMPARE(setup.keybindingOffered(), offered);
    QCOMPARE(setup.keybindingSet(), offered && boundKey == "F1");
    QCOMPARE(setup.keybindingText(), text);
    QCOMPARE(setup.keybindingAction(), action);
    QCOMPARE(changed.count(), offered ? 1 : 0);
    setup.refresh(); // nothing new: no change
    QCOMPARE(changed.count(), offered ? 1 : 0);
    if (!offered)
        return;
    setup.toggleKeybinding();
    // The exact list also shows that the two refreshes recorded no call.
    QCOMPARE(desktop.calls, QStringList{afterToggle});
    // The toggle always flips the state: F1 bound becomes unset, while no key or Alt+A becomes F1
    // and set. The test does not refresh in between.
    QCOMPARE(setup.keybindingSet(), boundKey != "F1");

    // A new choice of hotkey: the row tells the binding is for the old one.
    if (setup.keybindingSet()) {
        // Only the choice changes; the desktop still has F1, and the row must follow without
        // another refresh.
        setup.setHotkeyType("Alt+A");
        QVERIFY(!setup.keybindingSet());
        QCOMPARE(setup.keybindingText(), "The desktop runs the capture on F1, not on Alt+A.");
    }
}

void TestDesktopSetup::failedWriteKeepsWhatTheDesktopHas()
{
    FakeDesktopSetupService desktop;
    desktop.failWith = "gsettings set: No such schema";
    screenshot::DesktopSetup setup;
    setup.setService(&desktop);
    setup.setHotkeyType("F1");
    setup.refresh();
    // Catches standard output from here on, so that the text compared below is the failure line
    // alone.
    test::StdoutCatcher out;
    setup.setUpKeybinding();
    QVERIFY(!setup.keybindingSet());
    QCOMPARE(out.text(), "设置桌面快捷键失败: gsettings set: No such schema\n");
}

void TestDesktopSetup::refusalShownOnceUntilAskedAgain()
{
    FakeDesktopSetupService desktop;
    desktop.permission = ScreenshotPermission::Refused;
    screenshot::DesktopSetup setup;
    setup.setService(&desktop);
    // A stored refusal shows nothing by itself; it comes up only once a capture has failed.
    QVERIFY(!setup.refused());

    setup.captureFailed();
    QVERIFY(setup.refused());
    QVERIFY(setup.refusalNoticeOpen());
    QVERIFY(setup.refusalText().contains("\"Allow Applications to Take Screenshots?\""));
    setup.closeRefusalNotice();
    QVERIFY(!setup.refusalNoticeOpen());

    // Every later press fails the same way: the menu keeps the row, the
    // notice stays closed.
    setup.captureFailed();
    setup.captureFailed();
    QVERIFY(setup.refused());
    QVERIFY(!setup.refusalNoticeOpen());

    setup.askAgain();
    QCOMPARE(desktop.calls, QStringList{"forget"});
    QCOMPARE(desktop.permission, ScreenshotPermission::NotAsked);
    QVERIFY(!setup.refused());

    // Denied again when asked: told again.
    desktop.permission = ScreenshotPermission::Refused;
    // Asking again also rearms the notice, which stayed closed through the repeated failures
    // above.
    setup.captureFailed();
    QVERIFY(setup.refusalNoticeOpen());
    // The notice's own Ask Again closes it.
    setup.askAgain();
    QVERIFY(!setup.refusalNoticeOpen());
}

void TestDesktopSetup::otherFailuresShowNothing()
{
    // A capture can fail while the permission is granted or was never asked for; neither is a
    // refusal, so not even a change is signalled.
    for (ScreenshotPermission p : {ScreenshotPermission::Granted, ScreenshotPermission::NotAsked}) {
        FakeDesktopSetupService desktop;
        desktop.permission = p;
        screenshot::DesktopSetup setup;
        setup.setService(&desktop);
        QSignalSpy changed(&setup, &screenshot::DesktopSetup::changed);
        setup.captureFailed();
        QVERIFY(!setup.refused());
        QVERIFY(!setup.refusalNoticeOpen());
        QCOMPARE(changed.count(), 0);
    }
    // No desktop service (X11, Windows): nothing either.
    screenshot::DesktopSetup setup;
    // A null service is a valid state: the calls below must do nothing rather than reach through
    // the pointer.
    setup.setService(nullptr);
    setup.captureFailed();
    setup.refresh();
    QVERIFY(!setup.refused());
    QVERIFY(!setup.keybindingOffered());
}

void TestDesktopSetup::askAgainThatFailsKeepsTheRefusal()
{
    FakeDesktopSetupService desktop;
    desktop.permission = ScreenshotPermission::Refused;
    screenshot::DesktopSetup setup;
    setup.setService(&desktop);
    setup.captureFailed();
    // Set only now, so that the refusal is in place before the reset fails.
    desktop.failWith = "permission store: not running";
    test::StdoutCatcher out;
    setup.askAgain();
    // The permission was not forgotten, so clearing the refusal here would hide a state the
    // desktop still holds.
    QVERIFY(setup.refused());
    QCOMPARE(out.text(), "重置截图权限失败: permission store: not running\n");
}

// No window is created in these tests, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestDesktopSetup)
#include "tst_desktop_setup.moc"
