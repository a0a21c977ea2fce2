// The layout's screenshot state end to end with fake services: the hotkey
// setting and its file, registration, the capture steps, their failures and
// the restore, and closing the popups above the layout.
#include "fake/fake_hotkey_service.h"
#include "fake/fake_capture_service.h"
#include "fake/fake_window_service.h"
#include "screenshot/hotkey_settings.h"
#include "screenshot/screenshot_controller.h"
#include "screenshot_capture/capture_fakes.h"
#include "services.h"
#include "support/pixel_checks.h"
#include "support/qml_test_util.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>
#include <sys/stat.h>

// The QML modules are linked in statically, so their plugins have to be referenced here; otherwise
// the imports in the QML snippets below could not be resolved at run time.
Q_IMPORT_QML_PLUGIN(Ombrix_ScreenshotPlugin)
Q_IMPORT_QML_PLUGIN(Ombrix_CommonPlugin)

using namespace ombrix;
using namespace ombrix::screenshot;
using platform::DisplayInfo;
using platform::ScreenPoint;

namespace {

// A file that cannot be opened gives "<missing>", which keeps it apart from an empty file in a
// comparison.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Makes the parent folders first, since the settings folder does not exist in a fresh Rig. Opening
// for writing drops any earlier content.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The full restore in its expected order. %1 to %3 stand for the three window abilities remembered
// before the capture. Its length is also used to cut the restore off the end of a longer call
// list.
const QStringList kRestoreCalls = {
    "setAlwaysOnTop false", "setFullScreen false", "setTitleBarStyle normal buttons", "setHasShadow true",
    "setResizable %1", "setMaximizable %2", "setMinimizable %3", "setSkipTaskbar false",
    "setAspectRatio 1.5555555555555556", "setBounds 80,80 900x580", "show", "focus"};

// Arguments are resizable, maximizable, minimizable, in the order of the placeholders.
// restoreCalls(false) gives "setResizable false" and leaves the other two true. The loop copies
// each string because replace() edits in place.
QStringList restoreCalls(bool r = true, bool mx = true, bool mn = true)
{
    QStringList out;
    for (QString c : kRestoreCalls)
        out << c.replace("%1", r ? "true" : "false").replace("%2", mx ? "true" : "false")
                   .replace("%3", mn ? "true" : "false");
    return out;
}

} // namespace

// Tests of the controller through its public interface, each with a Rig of its own. Qt Test runs
// the private slots in declared order and feeds a slot from the function of the same name ending
// in _data, one run per row.
class TestCaptureController : public QObject {
    Q_OBJECT

    // One set of fakes per test function.
    struct Rig {
        // Members are destroyed in reverse order, so the controller goes before the fakes it was
        // given and the folder goes last. Keep the controller at the end when adding a fake.
        QTemporaryDir dir;
        platform::FakeWindowService window;
        platform::FakeHotkeyService hotkeys;
        test::FakeDisplayGeometry geometry;
        test::FakeScreenDevice device;
        QQuickWindow quickWindow;
        ScreenshotController controller;
        Rig()
        {
            platform::Services::setWindow(&window);
            platform::Services::setHotkeys(&hotkeys);
            // Tests with popups replace this with the window of their QML harness, where the
            // popups live.
            window.attached = &quickWindow;
            // The folders above this file are deliberately not created, so a successful save also
            // shows that the controller makes them.
            controller.setSettingsFile(dir.filePath("appdata/Ombrix/ombrix_hotkey.txt"));
            controller.setTempRoot(dir.filePath("tmp"));
            // The temporary root, by contrast, has to exist: one of the failure rows points it at
            // a missing folder to make the file step fail.
            QDir().mkpath(dir.filePath("tmp"));
            controller.setScreenDevice(&device);
            controller.setDisplayGeometry(&geometry);
            // The second display has a fractional size and origin to tell apart values that are
            // passed on as they are from those cut to whole pixels. The cursor at 1925,3 lies
            // within its range from 1920.5 to 1933, so this is the display to be captured.
            geometry.list = {DisplayInfo{1920, 1080, ScreenPoint{0, 0}}, DisplayInfo{12.5, 8.75, ScreenPoint{1920.5, 0}}};
            geometry.cursor = {1925, 3};
        }
        ~Rig()
        {
            // The registered services are plain pointers to members of this object, so they are
            // cleared before those members are destroyed.
            platform::Services::setWindow(nullptr);
            platform::Services::setHotkeys(nullptr);
        }
        // Runs one capture attempt to its end.
        bool capture()
        {
            QSignalSpy finished(&controller, &ScreenshotController::captureAttemptFinished);
            controller.startCapture();
            // The count is looked at first because the signal may already have arrived during
            // startCapture(), and wait() would then run into its timeout. True means that the
            // attempt ended, not that it succeeded; callers check isCapturing() for that.
            return finished.count() > 0 || finished.wait(3000);
        }
    };

private slots:
    void loadStrictly_data();
    void loadStrictly();
    void firstStartRegistersF1WithoutFile();
    void choiceRegistersSavesAndShows_data();
    void choiceRegistersSavesAndShows();
    void choosingAgainRegistersAnewAndRewrites();
    void unwritableSettingsStillChanges();
    void refusedRegistrationIsNotSavedOrShown();
    void refusedRegistrationAtStartKeepsLoadedValue();
    void hotkeyStartsCaptureAndOnlyTheChosenOne();

    void captureTurnsWindowIntoOverlay();
    void cancelRestoresWindowThenFocusesLater();
    void captureFailures_data();
    void captureFailures();
    void restoreFailureSkipsTheRest();
    void pressWhileCapturingIsIgnored();
    void layoutGoneDuringStepsLeavesWindow();

    void serviceAnswers_data();
    void serviceAnswers();
    void captureClosesHotkeyMenuAndItsListFirst();
    void hotkeyListReadableInEveryState();
    void captureClosesDialogsAboveLayout();
    void refusingDialogStopsTheClosing();
};

// The one road with any way of capturing: a picture covers its display's
// logical rectangle; a refusal or a way not there leaves the window as it
// was; a failed copy ends in the restore; each says which it was.
void TestCaptureController::serviceAnswers_data()
{
    using Kind = platform::CaptureFailure::Kind;
    QTest::addColumn<int>("kind"); // -1: a picture
    // Whether the window is expected to go through the full restore. When false on a failure, the
    // window must not have been touched at all.
    QTest::addColumn<bool>("restores");
    QTest::newRow("picture") << -1 << false;
    QTest::newRow("refused") << int(Kind::Refused) << false;
    QTest::newRow("not there") << int(Kind::Unavailable) << false;
    QTest::newRow("copy failed") << int(Kind::Failed) << true;
}

// The service holds its answer back until answerPending(), which opens a gap between request and
// answer. In that gap the test checks that the window is untouched and that a second start is
// ignored.
void TestCaptureController::serviceAnswers()
{
    QFETCH(int, kind);
    QFETCH(bool, restores);
    Rig rig;
    platform::FakeCaptureService service;
    service.deferred = true; // answers later, as the desktops do
    QImage picture(1366, 768, QImage::Format_ARGB32);
    picture.fill(0xFF336699);
    // The picture has 1366 x 768 pixels for a logical area of 910.67 x 512, a scale of 1.5. The
    // overlay must take the logical size, while the image keeps its pixels.
    service.results = {kind < 0 ? platform::CaptureResult::success(picture, QRectF(1920, 0, 910.6666666666666, 512))
                                : platform::CaptureResult::failed(platform::CaptureFailure::Kind(kind), "no way")};
    rig.controller.setCaptureService(&service);
    QSignalSpy failed(&rig.controller, &ScreenshotController::captureFailed);
    QSignalSpy finished(&rig.controller, &ScreenshotController::captureAttemptFinished);
    test::StdoutCatcher out;
    rig.controller.startCapture();
    // The request may reach the service only after the event loop has run, hence the retrying
    // check.
    QTRY_COMPARE(service.pending(), 1);
    // Only the window's three questions before the answer.
    QCOMPARE(rig.window.calls, QStringList());
    rig.controller.startCapture(); // a second press meanwhile is ignored
    // One entry after two starts shows that the second one never reached the service.
    QCOMPARE(service.calls, QStringList{"capture"});
    service.answerPending();
    QVERIFY(finished.count() > 0 || finished.wait(3000));
    if (kind < 0) {
        QCOMPARE(out.text(), QString());
        QVERIFY(rig.controller.isCapturing());
        QCOMPARE(rig.controller.capturedImage(), picture);
        QCOMPARE(rig.controller.captureDisplaySize(), QSizeF(910.6666666666666, 512));
        // The pattern leaves open how many sixes are printed and whether the last digit is rounded
        // up to 7. The rest of the bounds has to match exactly.
        QVERIFY2(!rig.window.calls.filter(QRegularExpression("^setBounds 1920,0 910\\.66+7?x512$")).isEmpty(),
                 qPrintable(rig.window.calls.join('|')));
        QCOMPARE(failed.count(), 0);
        return;
    }
    QCOMPARE(out.text(), QString("Direct Capture Error: no way\n"));
    QVERIFY(!rig.controller.isCapturing());
    QCOMPARE(failed.count(), 1);
    // The kind is passed on unchanged, so whoever listens can tell a refusal from a failed copy.
    QCOMPARE(failed.first().at(0).toInt(), kind);
    QCOMPARE(failed.first().at(1).toString(), QString("no way"));
    QCOMPARE(rig.window.calls, restores ? restoreCalls() : QStringList());
}

// Rows for a reader that trims white space at both ends and then wants an exact match with a known
// value. Whatever else the file holds falls back to F1.
void TestCaptureController::loadStrictly_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing") << QByteArray() << false << "F1";
    QTest::newRow("Alt+A with a line end") << QByteArray("Alt+A\r\n") << true << "Alt+A";
    QTest::newRow("spaces and tabs around") << QByteArray(" \tCtrl+Alt+A  ") << true << "Ctrl+Alt+A";
    QTest::newRow("F1") << QByteArray("F1") << true << "F1";
    QTest::newRow("lower case") << QByteArray("alt+a") << true << "F1";
    QTest::newRow("unknown Ctrl+A") << QByteArray("Ctrl+A") << true << "F1";
    // This is the text shown in the menu; the stored form has no spaces around the plus signs.
    QTest::newRow("label, not value") << QByteArray("Ctrl + Alt + A") << true << "F1";
    QTest::newRow("empty") << QByteArray("") << true << "F1";
    // Trimming does not reach the line break in the middle, so the whole text is compared and
    // matches nothing, although each line alone would be valid.
    QTest::newRow("two values") << QByteArray("Alt+A\nF1") << true << "F1";
    // The byte 0xff cannot occur in UTF-8, so the valid beginning does not save the value.
    QTest::newRow("not UTF-8") << QByteArray("Alt+A\xff") << true << "F1";
}

// Checks the value twice, once from the reader itself and once after the start-up path has used
// it. Loading must neither create a missing file nor repair a bad one.
void TestCaptureController::loadStrictly()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QFETCH(QString, expected);
    Rig rig;
    if (exists)
        writeFile(rig.controller.settingsFile(), content);
    test::StdoutCatcher out;
    QCOMPARE(rig.controller.loadHotkeyType(), expected);
    rig.controller.initGlobalHotkeys();
    QCOMPARE(rig.controller.hotkeyType(), expected);
    QCOMPARE(out.text(), QString()); // nothing logged
    // Left as it was.
    QCOMPARE(QFile::exists(rig.controller.settingsFile()), exists);
    if (exists)
        QCOMPARE(readAll(rig.controller.settingsFile()), content);
}

void TestCaptureController::firstStartRegistersF1WithoutFile()
{
    Rig rig;
    rig.controller.initGlobalHotkeys();
    QCOMPARE(rig.hotkeys.registered.size(), size_t(1));
    const auto &k = rig.hotkeys.registered.front().hotKey;
    QCOMPARE(k.virtualKey, platform::kVkF1);
    QCOMPARE(k.modifiers, unsigned(platform::ModNone));
    QVERIFY(k.systemScope);
    // The clearing step comes first even on a first start with nothing registered.
    QCOMPARE(rig.hotkeys.log.front(), std::string("unregisterAll"));
    QVERIFY(!QFile::exists(rig.controller.settingsFile()));
    // The index counts the entries of the menu, where F1 is the third.
    QCOMPARE(rig.controller.hotkeyIndex(), 2);
}

void TestCaptureController::choiceRegistersSavesAndShows_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("value");
    QTest::addColumn<uint>("key");
    QTest::addColumn<uint>("modifiers");
    // The virtual key code of a letter is its upper-case ASCII code, so 'A' can be used directly.
    QTest::newRow("Ctrl + Alt + A") << 0 << "Ctrl+Alt+A" << uint('A') << uint(platform::ModControl | platform::ModAlt);
    QTest::newRow("Alt + A") << 1 << "Alt+A" << uint('A') << uint(platform::ModAlt);
    QTest::newRow("F1") << 2 << "F1" << uint(platform::kVkF1) << uint(platform::ModNone);
}

// Follows one choice through all its effects: menu closed, one registration, file written, value
// readable by another controller. The F1 row picks the value already in force and must still
// signal, register and save.
void TestCaptureController::choiceRegistersSavesAndShows()
{
    QFETCH(int, index);
    QFETCH(QString, value);
    QFETCH(uint, key);
    QFETCH(uint, modifiers);
    Rig rig;
    rig.controller.initGlobalHotkeys();
    rig.controller.setHotkeyMenuOpen(true);
    QSignalSpy shown(&rig.controller, &ScreenshotController::hotkeyTypeChanged);
    rig.controller.chooseHotkey(index);
    QCOMPARE(rig.controller.hotkeyMenuOpen(), false);
    QCOMPARE(rig.controller.hotkeyType(), value);
    QVERIFY(shown.count() >= 1);
    // The start-up registration of F1 has been replaced, not added to.
    QCOMPARE(rig.hotkeys.registered.size(), size_t(1));
    QCOMPARE(rig.hotkeys.registered.front().hotKey.virtualKey, key);
    QCOMPARE(rig.hotkeys.registered.front().hotKey.modifiers, modifiers);
    // Exactly the value: no line end, no BOM.
    QCOMPARE(readAll(rig.controller.settingsFile()), value.toUtf8());
    // The next start reads it back.
    ScreenshotController next;
    next.setSettingsFile(rig.controller.settingsFile());
    QCOMPARE(next.loadHotkeyType(), value);
}

void TestCaptureController::choosingAgainRegistersAnewAndRewrites()
{
    Rig rig;
    rig.controller.chooseHotkey(1);
    // Taken as a copy, because the next choice replaces the registered entry.
    const std::string first = rig.hotkeys.registered.front().hotKey.identifier;
    // Spoils the file between two equal choices. Only a real second write brings "Alt+A" back, so
    // skipping the save for an unchanged value would fail here.
    writeFile(rig.controller.settingsFile(), "garbage");
    rig.controller.chooseHotkey(1);
    const std::string second = rig.hotkeys.registered.front().hotKey.identifier;
    QVERIFY(first != second);
    for (const std::string &id : {first, second}) {
        const QUuid uuid = QUuid::fromString(QString::fromStdString(id));
        QVERIFY(!uuid.isNull());
        // Each registration gets a fresh random UUID as its identifier, which is why the two
        // differ although the hotkey is the same.
        QCOMPARE(uuid.version(), QUuid::Random);
        QCOMPARE(uuid.variant(), QUuid::DCE);
    }
    QCOMPARE(readAll(rig.controller.settingsFile()), QByteArray("Alt+A"));
    // Every registration removes everything first.
    QCOMPARE(rig.hotkeys.log, (std::vector<std::string>{"unregisterAll", "register " + first, "unregisterAll",
                                                        "register " + second}));
}

void TestCaptureController::unwritableSettingsStillChanges()
{
    Rig rig;
    // A plain file where the folder should be: no folder can be made.
    writeFile(rig.dir.filePath("blocker"), "x");
    rig.controller.setSettingsFile(rig.dir.filePath("blocker/Ombrix/ombrix_hotkey.txt"));
    test::StdoutCatcher out;
    rig.controller.chooseHotkey(0);
    const QString log = out.text();
    QVERIFY2(log.startsWith(QString::fromUtf8("保存热键设置失败: ")), qPrintable(log));
    QCOMPARE(log.count('\n'), 1);
    // The registration succeeded, so the new choice holds for this session even though it could
    // not be stored.
    QCOMPARE(rig.controller.hotkeyType(), QString("Ctrl+Alt+A"));
    QCOMPARE(rig.hotkeys.registered.size(), size_t(1));
    QCOMPARE(rig.hotkeys.registered.front().hotKey.modifiers, unsigned(platform::ModControl | platform::ModAlt));
}

void TestCaptureController::refusedRegistrationIsNotSavedOrShown()
{
    Rig rig;
    rig.controller.initGlobalHotkeys();
    rig.hotkeys.failRegister = true;
    // updateHotkey() passes the exception on to its caller, while chooseHotkey() further down
    // turns the same refusal into a line of output.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, rig.controller.updateHotkey("Alt+A"));
    QCOMPARE(rig.controller.hotkeyType(), QString("F1"));
    QVERIFY(!QFile::exists(rig.controller.settingsFile()));
    // Clearing happens before registering, so a refusal leaves no hotkey at all. The type still
    // reads F1, the last value that was accepted.
    QVERIFY(rig.hotkeys.registered.empty()); // the old one is gone too
    // From the menu the refusal is a diagnostic line, not a crash.
    test::StdoutCatcher out;
    rig.controller.chooseHotkey(0);
    QVERIFY(out.text().contains("hotkey already taken"));
    QCOMPARE(rig.controller.hotkeyType(), QString("F1"));
    QVERIFY(!QFile::exists(rig.controller.settingsFile()));
}

// Differs from a refused choice: here the value came from the file, so it stays the shown setting
// although nothing is registered.
void TestCaptureController::refusedRegistrationAtStartKeepsLoadedValue()
{
    Rig rig;
    writeFile(rig.controller.settingsFile(), "Alt+A");
    rig.hotkeys.failRegister = true;
    test::StdoutCatcher out;
    rig.controller.initGlobalHotkeys();
    QCOMPARE(rig.controller.hotkeyType(), QString("Alt+A"));
    QVERIFY(rig.hotkeys.registered.empty());
}

void TestCaptureController::hotkeyStartsCaptureAndOnlyTheChosenOne()
{
    Rig rig;
    rig.controller.initGlobalHotkeys();
    rig.controller.chooseHotkey(0);
    // fire() finds no match, because choosing entry 0 removed the F1 registered at start.
    QVERIFY(!rig.hotkeys.fire(platform::kVkF1, platform::ModNone));
    QSignalSpy finished(&rig.controller, &ScreenshotController::captureAttemptFinished);
    QVERIFY(rig.hotkeys.fire('A', platform::ModControl | platform::ModAlt));
    QVERIFY(finished.count() == 1 || finished.wait(3000));
    QVERIFY(rig.controller.isCapturing());
}

void TestCaptureController::captureTurnsWindowIntoOverlay()
{
    Rig rig;
    // Mixed values, so that a mix-up between the three remembered abilities would show in the
    // checks below.
    rig.window.resizable = false; // remembered for the restore
    rig.window.minimizable = true;
    rig.window.maximizable = false;
    QSignalSpy changed(&rig.controller, &ScreenshotController::captureChanged);
    QVERIFY(rig.capture());
    // The cursor is asked for before the displays, and each just once per capture.
    QCOMPARE(rig.geometry.calls, (QStringList{"cursor", "displays"}));
    QVERIFY(rig.controller.isCapturing());
    QVERIFY(changed.count() >= 1);
    // The exact order matters here, with the bounds requested twice in a row and show and focus
    // coming last. An added or moved window call has to be reflected in this list.
    QCOMPARE(rig.window.calls,
             (QStringList{"setAlwaysOnTop true", "setSkipTaskbar true", "setFullScreen false", "setAspectRatio 0",
                          "setTitleBarStyle hidden nobuttons", "setResizable false", "setMaximizable false",
                          "setMinimizable false", "setHasShadow false", "setBounds 1920.5,0 12.5x8.75",
                          "setBounds 1920.5,0 12.5x8.75", "show", "focus"}));
    // These hold the state from before the overlay; the calls above have since switched all three
    // off.
    QCOMPARE(rig.controller.wasResizable(), false);
    QCOMPARE(rig.controller.wasMaximizable(), false);
    QCOMPARE(rig.controller.wasMinimizable(), true);
    // Unrounded size for the overlay, truncated copy of 12 x 8 from (1920, 0).
    QCOMPARE(rig.controller.captureDisplaySize(), QSizeF(12.5, 8.75));
    // The copy is cut to whole pixels, 1920.5 to 1920 and 12.5 x 8.75 to 12 x 8, while the bounds
    // above keep their fractions.
    QVERIFY(rig.device.calls.contains("BitBlt memory 0,0 12x8 screen 1920,0 40cc0020"));
    const QImage image = rig.controller.capturedImage();
    QCOMPARE(image.size(), QSize(12, 8));
    QCOMPARE(rig.controller.capturedImageVariant().value<QImage>(), image);

    const QString path = rig.controller.capturePath();
    QVERIFY2(QFileInfo(path).fileName().contains(QRegularExpression("^ombrix_gdi_\\d{13}\\.png$")),
             qPrintable(path));
#ifdef Q_OS_UNIX // Windows has no mode bits: the file is in the user's own %TEMP%
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits. What remains must be read and write for the owner and
    // nothing for anyone else.
    QCOMPARE(int(st.st_mode & 0777), 0600);
#endif
    QImage fromFile(path);
    // QImage compares formats as well as pixels, and the PNG reader picks its own format, so the
    // loaded picture is converted first.
    QCOMPARE(fromFile.convertToFormat(QImage::Format_ARGB32), image);
}

void TestCaptureController::cancelRestoresWindowThenFocusesLater()
{
    Rig rig;
    rig.window.resizable = false;
    QVERIFY(rig.capture());
    const QString path = rig.controller.capturePath();
    rig.window.calls.clear();
    // A minimized window needs an extra "restore" before it can take the focus; the expected list
    // below gets that entry inserted.
    rig.window.minimized = true;
    QSignalSpy restored(&rig.controller, &ScreenshotController::captureRestored);
    rig.controller.cancelCapture();
    // The overlay state ends inside cancelCapture() itself, while captureRestored arrives later,
    // after the focus step.
    QVERIFY(!rig.controller.isCapturing());
    QVERIFY(rig.controller.capturedImage().isNull());
    QCOMPARE(rig.controller.capturePath(), path); // kept
    QCOMPARE(rig.controller.captureDisplaySize(), QSizeF(12.5, 8.75));
    // Focus waits for the window manager to settle.
    QVERIFY(!rig.window.calls.contains("focus"));
    // No look at the count is needed before waiting, as the missing focus call has just shown that
    // the restore is still under way.
    QVERIFY(restored.wait(3000));
    QStringList expected = restoreCalls(false, true, true);
    expected.insert(expected.indexOf("focus"), "restore");
    QCOMPARE(rig.window.calls, expected);
}

void TestCaptureController::captureFailures_data()
{
    // The fault is a key that the test maps to a fake: two special words, a window call beginning
    // with "set", or else the name of a device call for failAt.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("line");
    QTest::newRow("no size") << "zero display" << QString::fromUtf8("Direct Capture Error: Exception: 无法获取屏幕尺寸");
    QTest::newRow("GDI copy") << "BitBlt" << QString::fromUtf8("Direct Capture Error: Exception: GDI 内存截图失败");
    QTest::newRow("screen DC") << "GetDC" << QString::fromUtf8("Direct Capture Error: Exception: GDI 内存截图失败");
    // Naming the argument makes only the overlay's request fail. The restore asks for
    // "setHasShadow true" and gets through.
    QTest::newRow("window request") << "setHasShadow false" << "Direct Capture Error: cannot setHasShadow false";
#ifdef Q_OS_WIN // the file goes straight into the temporary folder there
    QTest::newRow("file write") << "temp" << "Direct Capture Error: cannot write ";
#else // into a private folder of the user's own, made first
    QTest::newRow("file write") << "temp" << "Direct Capture Error: cannot create ";
#endif
}

// Sets up one fault, runs the attempt and expects the same end for all of them: one line of
// output, no capture, one completed restore and no block left allocated.
void TestCaptureController::captureFailures()
{
    QFETCH(QString, fault);
    QFETCH(QString, line);
    Rig rig;
    if (fault == "zero display")
        rig.geometry.list = {DisplayInfo{0, 1080, ScreenPoint{0, 0}}};
    else if (fault == "temp")
        rig.controller.setTempRoot(rig.dir.filePath("missing/deeper"));
    else if (fault.startsWith("set"))
        rig.window.failOn = fault;
    else
        rig.device.failAt = fault;
    QSignalSpy restored(&rig.controller, &ScreenshotController::captureRestored);
    test::StdoutCatcher out;
    QVERIFY(rig.capture());
    const QString log = out.text();
    // Only the beginning is compared, because the message for the file step goes on with a path
    // that differs from run to run.
    QVERIFY2(log.startsWith(line), qPrintable(log));
    QCOMPARE(log.count('\n'), 1);
    QVERIFY(!rig.controller.isCapturing());
    QVERIFY(rig.controller.capturedImage().isNull());
    // No waiting here, unlike after a cancel: the restore must already be complete when the
    // attempt reports its end.
    QCOMPARE(restored.count(), 1);
    // The restore ran in full after whatever the attempt had done.
    QCOMPARE(rig.window.calls.mid(rig.window.calls.size() - kRestoreCalls.size()), restoreCalls());
    QVERIFY(rig.device.allBlocksFreed());
}

void TestCaptureController::restoreFailureSkipsTheRest()
{
    Rig rig;
    QVERIFY(rig.capture());
    rig.window.calls.clear();
    // Without an argument the fault also hits the restore's "setHasShadow true". It is set after
    // the capture so that the overlay itself could be built.
    rig.window.failOn = "setHasShadow";
    test::StdoutCatcher out;
    QSignalSpy restored(&rig.controller, &ScreenshotController::captureRestored);
    rig.controller.cancelCapture();
    QVERIFY(restored.count() == 1 || restored.wait(3000));
    QCOMPARE(out.text(), QString("Restore Error: cannot setHasShadow true\n"));
    // The failing call is recorded as the last one; the eight steps after it in the full restore
    // are skipped. captureRestored is sent all the same, so listeners are not left waiting.
    QCOMPARE(rig.window.calls, (QStringList{"setAlwaysOnTop false", "setFullScreen false",
                                            "setTitleBarStyle normal buttons", "setHasShadow true"}));
    QVERIFY(!rig.controller.isCapturing()); // the overlay went first
}

void TestCaptureController::pressWhileCapturingIsIgnored()
{
    Rig rig;
    QVERIFY(rig.capture());
    rig.geometry.calls.clear();
    rig.window.calls.clear();
    rig.controller.startCapture();
    // The steps of a capture may start only from the event loop, so it has to run for a moment
    // before an empty list proves anything.
    QTest::qWait(50);
    QVERIFY(rig.geometry.calls.isEmpty());
    QVERIFY(rig.window.calls.isEmpty());
    QVERIFY(rig.controller.isCapturing());
}

// Deletes the controller while its capture is waiting for the menu to close. Steps still queued
// must then do nothing to the window, which stays registered as a service and would record any
// call.
void TestCaptureController::layoutGoneDuringStepsLeavesWindow()
{
    Rig rig;
    // Created on the heap, apart from the Rig's own controller, so that it can be destroyed in the
    // middle of the test.
    auto *controller = new ScreenshotController;
    controller->setScreenDevice(&rig.device);
    controller->setDisplayGeometry(&rig.geometry);
    controller->setTempRoot(rig.dir.filePath("tmp"));
    controller->setHotkeyMenuOpen(true); // the capture first waits on the menu
    controller->startCapture();
    delete controller;
    // Gives steps and timers left over from the deleted controller time to fire.
    QTest::qWait(200);
    QVERIFY(rig.window.calls.isEmpty());
    QVERIFY(rig.geometry.calls.isEmpty());
}

// ---- popups above the layout -------------------------------------------------

void TestCaptureController::captureClosesHotkeyMenuAndItsListFirst()
{
    Rig rig;
    test::QmlHarness h("import QtQuick\nimport Ombrix.Screenshot\n"
                       "Item { property alias button: b\n"
                       "  HotkeySettingsButton { id: b; objectName: 'gear'; x: 0; y: 700 } }",
                       QSize(1000, 900));
    // The capture has to see the window that holds the popups, not the empty one from the Rig.
    rig.window.attached = h.window.get();
    h.root->findChild<QQuickItem *>("gear")->setProperty("controller", QVariant::fromValue(&rig.controller));
    rig.controller.initGlobalHotkeys();

    auto *gear = h.find<QQuickItem>("hotkeySettingsButton");
    QVERIFY(gear);
    QTest::mouseClick(h.window.get(), Qt::LeftButton, {}, gear->mapToScene({28, 28}).toPoint());
    auto *menu = h.root->findChild<QObject *>("hotkeyMenu");
    // A popup counts as opened only once its opening transition has finished, hence the retrying
    // check.
    QTRY_VERIFY(menu->property("opened").toBool());
    QVERIFY(rig.controller.hotkeyMenuOpen());
    // Placed right of and above the button.
    auto *content = qvariant_cast<QQuickItem *>(menu->property("contentItem"));
    // The content item is inset by the popup's padding; its parent is the popup's own item and
    // gives the real corner.
    const QPointF menuTopLeft = content->parentItem()->mapToScene({0, 0});
    QCOMPARE(menuTopLeft, gear->mapToScene({48, -138}));

    auto *combo = h.find<QQuickItem>("hotkeyComboBox");
    QCOMPARE(combo->property("currentText").toString(), QString("F1"));
    QTest::mouseClick(h.window.get(), Qt::LeftButton, {}, combo->mapToScene({20, combo->height() / 2}).toPoint());
    auto *list = qvariant_cast<QObject *>(combo->property("popup"));
    QTRY_VERIFY(list->property("opened").toBool());

    // Both start as true, so the checks below also fail if the cursor is never asked for.
    bool menuOpenAtCopy = true, listOpenAtCopy = true;
    // The cursor request comes early in the copy, so sampling there shows whether both popups were
    // closed before the picture was taken and not merely by the end of the attempt.
    rig.geometry.onCursor = [&] {
        menuOpenAtCopy = menu->property("opened").toBool();
        listOpenAtCopy = list->property("opened").toBool();
    };
    QVERIFY(rig.capture());
    QVERIFY(!menuOpenAtCopy);
    QVERIFY(!listOpenAtCopy);
    QVERIFY(!rig.controller.hotkeyMenuOpen());
    QVERIFY(rig.controller.isCapturing());
}

// The menu is dark; its drop-down's list must be readable in each row: a
// plain one, the highlighted one and the current choice.
void TestCaptureController::hotkeyListReadableInEveryState()
{
    Rig rig;
    test::QmlHarness h("import QtQuick\nimport Ombrix.Screenshot\n"
                       "Item { HotkeySettingsButton { id: b; objectName: 'gear'; x: 0; y: 700 } }",
                       QSize(1000, 900));
    h.root->findChild<QQuickItem *>("gear")->setProperty("controller", QVariant::fromValue(&rig.controller));
    rig.controller.initGlobalHotkeys();
    auto *gear = h.find<QQuickItem>("hotkeySettingsButton");
    QTest::mouseClick(h.window.get(), Qt::LeftButton, {}, gear->mapToScene({28, 28}).toPoint());
    QTRY_VERIFY(h.root->findChild<QObject *>("hotkeyMenu")->property("opened").toBool());
    auto *combo = h.find<QQuickItem>("hotkeyComboBox");
    QTest::mouseClick(h.window.get(), Qt::LeftButton, {}, combo->mapToScene({20, combo->height() / 2}).toPoint());
    auto *list = qvariant_cast<QObject *>(combo->property("popup"));
    QTRY_VERIFY(list->property("opened").toBool());
    QTest::keyClick(h.window.get(), Qt::Key_Down); // another row highlighted, the first still current
    QTRY_VERIFY(combo->property("highlightedIndex").toInt() > 0);
    const int highlighted = combo->property("highlightedIndex").toInt();
    // Measuring a half-faded frame would give too low a contrast, so the test waits before
    // grabbing the window.
    QTest::qWait(400); // the list's opening and highlight animations

    auto *view = qvariant_cast<QQuickItem *>(list->property("contentItem"));
    QVERIFY(view);
    const QList<QQuickItem *> rows = test::listRows(view);
    // Ensures that all rows were found; a row missing from the list would otherwise go unmeasured.
    QCOMPARE(rows.size(), hotkeyLabels().size());
    const QImage frame = h.window->grabWindow();
    for (int i = 0; i < rows.size(); ++i) {
        const QRect area = rows[i]->mapRectToScene(QRectF(0, 0, rows[i]->width(), rows[i]->height())).toAlignedRect();
        // The two pixel inset keeps the row's edge and its neighbours out of the measurement.
        const double contrast = test::textContrast(frame, area.adjusted(2, 2, -2, -2));
        const QString state = i == 0 ? QStringLiteral("current") : i == highlighted ? QStringLiteral("highlighted") : QStringLiteral("plain");
        // The frame is saved just for a failing row, to show what was measured. The check that
        // follows ends the test at that row.
        if (contrast < 3.0)
            frame.save(QDir::temp().filePath(QStringLiteral("hotkey-list.png")));
        QVERIFY2(contrast >= 3.0, qPrintable(QStringLiteral("%1 row %2 (%3): contrast %4")
                                                 .arg(state).arg(i).arg(hotkeyLabels().value(i)).arg(contrast, 0, 'f', 2)));
    }
}

void TestCaptureController::captureClosesDialogsAboveLayout()
{
    Rig rig;
    test::QmlHarness h("import QtQuick\nimport QtQuick.Controls\n"
                       "Item {\n"
                       "  Dialog { objectName: 'calc'; title: 'Calculator'; modal: true; width: 300; height: 200 }\n"
                       "  Popup { objectName: 'menu'; x: 10; y: 10; width: 100; height: 100 }\n"
                       "}",
                       QSize(800, 600));
    rig.window.attached = h.window.get();
    auto *calc = h.root->findChild<QObject *>("calc");
    auto *menu = h.root->findChild<QObject *>("menu");
    // Opened by name through the meta-object, since the test only holds them as QObject.
    QMetaObject::invokeMethod(calc, "open");
    QMetaObject::invokeMethod(menu, "open");
    QTRY_VERIFY(calc->property("opened").toBool() && menu->property("opened").toBool());
    QVERIFY(rig.capture());
    QVERIFY(!calc->property("opened").toBool());
    QVERIFY(!menu->property("opened").toBool());
    QVERIFY(rig.controller.isCapturing());
    // The picture was taken while they were still up.
    QCOMPARE(rig.window.calls.first(), QString("setAlwaysOnTop true"));
}

// The dialog above does not allow itself to be closed from outside, which ends the closing there.
// The popup below it stays open as well, although it would have agreed.
void TestCaptureController::refusingDialogStopsTheClosing()
{
    Rig rig;
    test::QmlHarness h("import QtQuick\nimport QtQuick.Controls\n"
                       "Item {\n"
                       "  Popup { objectName: 'below'; width: 100; height: 100 }\n"
                       "  Dialog { objectName: 'busy'; modal: true; closePolicy: Popup.NoAutoClose; z: 5;"
                       " width: 300; height: 200 }\n"
                       "}",
                       QSize(800, 600));
    rig.window.attached = h.window.get();
    auto *below = h.root->findChild<QObject *>("below");
    auto *busy = h.root->findChild<QObject *>("busy");
    QMetaObject::invokeMethod(below, "open");
    QMetaObject::invokeMethod(busy, "open");
    QTRY_VERIFY(below->property("opened").toBool() && busy->property("opened").toBool());
    QVERIFY(rig.capture());
    QVERIFY(busy->property("opened").toBool());
    QVERIFY(below->property("opened").toBool());
    QVERIFY(rig.controller.isCapturing()); // the capture goes on
}

int main(int argc, char **argv)
{
    // The style has to be settled before any Qt Quick Controls are loaded, so it comes ahead of
    // the application and the tests.
    test::useMaterialStyle();
    QGuiApplication app(argc, argv);
    TestCaptureController t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_capture_controller.moc"
