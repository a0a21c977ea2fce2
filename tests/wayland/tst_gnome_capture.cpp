// The real program on GNOME Shell started headless, as GNOME's users meet
// it: no shortcuts portal, so the settings menu offers "Set Up in Desktop";
// the test opens the menu and presses the button with the pointer, through
// a Mutter RemoteDesktop session, and
// reads the custom keybinding back from GSettings. Then F1, run by GNOME's
// media-keys daemon as the capture command, over a pattern window (a
// different colour at every pixel): a drag and Enter put exactly those
// pixels on the Wayland clipboard, at scale 1 and 2. And the user's refusal:
// the permission store saying "no", and GNOME's own question answered with
// Return (Deny is its default button): one diagnostic line per press, the
// notice once, the program goes on, and "Ask Again" makes GNOME ask again.
#include "wayland_e2e.h"

using namespace ombrix::test;
using Session = PrivateWaylandSession;

class TestGnomeCapture : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void keybindingCopiesExactPixels_data();
    void keybindingCopiesExactPixels();
    void refusalShownOnceAndAskedAgain();
};

namespace {

constexpr QRgb kRail = 0xFFDDE7F6; // the rail's colour
const QString kMediaKeys = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString kOurPath = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/ombrix-toolbox/");

// The rail strip of the main window in device pixels: the columns most of
// whose pixels have the rail's colour (its full height; the icons on it
// take some of each column in the middle). Empty when the window is not up or dimmed.
QRect findRail(const QImage &shot)
{
    if (shot.isNull())
        return {};
    QList<int> counts(shot.width(), 0);
    for (int y = 0; y < shot.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x)
            counts[x] += (row[x] | 0xFF000000) == kRail;
    }
    const int most = *std::max_element(counts.begin(), counts.end());
    if (most < 100)
        return {};
    int left = -1, right = -1;
    for (int x = 0; x < shot.width(); ++x)
        if (counts[x] > most * 6 / 10) {
            if (left < 0)
                left = x;
            right = x;
        } else if (left >= 0) {
            break;
        }
    int top = -1, bottom = -1;
    for (int y = 0; y < shot.height(); ++y)
        if ((shot.pixel(left + 1, y) | 0xFF000000) == kRail) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// The settings button at the rail's foot on the 1400 x 900 canvas fitted
// into the window (logical point).
QPointF gearPoint(const QRect &rail, int scale)
{
    const double s = rail.width() / 72.0;
    const double canvasTop = rail.top() + (rail.height() - 900 * s) / 2;
    return QPointF(rail.left() + 36 * s, canvasTop + (900 - 14 - 28) * s) / scale;
}

QString gsettingsGet(Session &session, const QString &schema, const QString &key)
{
    return session.run("gsettings", {"get", schema, key});
}

bool waitForRail(Session &session, QRect *rail, int timeoutMs = 30000)
{
    QElapsedTimer t;
    t.start();
    do {
        *rail = findRail(session.screenshot());
        if (!rail->isEmpty())
            return true;
        QTest::qWait(250);
    } while (t.elapsed() < timeoutMs);
    return false;
}

// Whether the main window shows with its rail dimmed (a modal dialog of the
// program over it) within the time.
bool waitForDimmed(Session &session, bool dimmed, int timeoutMs, QImage *last)
{
    QElapsedTimer t;
    t.start();
    do {
        *last = session.screenshot();
        if (findRail(*last).isEmpty() == dimmed)
            return true;
        QTest::qWait(250);
    } while (t.elapsed() < timeoutMs);
    return false;
}

// The settings menu's buttons in device pixels, top to bottom: bands of
// rows beside the rail where a button's fill spans most of a button.
QList<QRect> menuButtons(const QImage &shot, const QRect &rail, int scale)
{
    constexpr QRgb kButton = 0xFF3E4555; // a raised button on the dark menu
    QList<QRect> bands;
    for (int y = rail.top(); y <= rail.bottom(); ++y) {
        int first = -1, last = -1, count = 0;
        for (int x = rail.right(); x < qMin(shot.width(), rail.right() + 320 * scale); ++x)
            if ((shot.pixel(x, y) | 0xFF000000) == kButton) {
                if (first < 0)
                    first = x;
                last = x;
                ++count;
            }
        // Rows through the label keep some of the fill on both sides.
        if (count < 60 * scale || last - first < 150 * scale)
            continue;
        const QRect row(first, y, last - first + 1, 1);
        if (!bands.isEmpty() && bands.last().bottom() == y - 1)
            bands.last() = bands.last().united(row);
        else
            bands << row;
    }
    QList<QRect> buttons;
    for (const QRect &b : bands)
        if (b.height() >= 20 * scale)
            buttons << b;
    return buttons;
}

// Opens the settings menu with the pointer on its button and clicks the
// menu's button `index` (0: the keybinding's, 1: "Ask Again" when shown).
void clickMenuButton(Session &session, int index, int expectedButtons, const QString &shotName)
{
    QRect rail;
    QVERIFY2(waitForRail(session, &rail), "the main window is not on screen");
    // A moment for the layout after the first frame.
    QTest::qWait(1500);
    QVERIFY(session.click(gearPoint(rail, session.scale())));
    QElapsedTimer t;
    t.start();
    QImage now;
    QList<QRect> buttons;
    do {
        QTest::qWait(200);
        now = session.screenshot();
        buttons = menuButtons(now, rail, session.scale());
    } while (buttons.size() != expectedButtons && t.elapsed() < 10000);
    keepShot(now, shotName);
    QVERIFY2(buttons.size() == expectedButtons,
             qPrintable(QStringLiteral("the settings menu shows %1 buttons").arg(buttons.size())));
    QVERIFY(session.click(QPointF(buttons[index].center()) / session.scale()));
}

// The settings menu's "Set Up in Desktop", as a user does it; then the
// keybinding as GNOME keeps it.
void setUpInDesktop(Session &session, const QString &shotName, int menuButtonCount = 1)
{
    clickMenuButton(session, 0, menuButtonCount, shotName + "-menu");
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(gsettingsGet(session, kMediaKeys, "custom-keybindings").contains(kOurPath), 10000);
    const QString schema = kMediaKeys + ".custom-keybinding:" + kOurPath;
    QCOMPARE(gsettingsGet(session, schema, "binding"), QStringLiteral("'F1'"));
    QCOMPARE(gsettingsGet(session, schema, "command"),
             QStringLiteral("'%1 --capture'").arg(QStringLiteral(OMBRIX_TOOLBOX_EXE)));
    QCOMPARE(gsettingsGet(session, schema, "name"), QStringLiteral("'Ombrix Toolbox screenshot'"));
    QTest::qWait(300);
    keepShot(session.screenshot(), shotName + "-set-up");
    QVERIFY(session.key("Escape"));
    QTest::qWait(300);
}

bool startGnome(Session &session, const Session::Options &options)
{
    if (session.start(Session::Compositor::Gnome, options)) {
        // The one retry the test allows itself, said so it can be counted.
        if (session.shellRetries())
            qInfo("GNOME Shell answered after %d start(s) that hung", session.shellRetries());
        return true;
    }
    qWarning("%s", qPrintable(session.failure()));
    return false;
}

// The capture lines only (and what start-up says on this desktop: no
// shortcuts portal, no update server).
void onlyExpectedLines(AppRun &app)
{
    const QStringList lines = app.output().split('\n', Qt::SkipEmptyParts);
    for (const QString &line : lines)
        QVERIFY2(line.startsWith(kCaptureError) || line.startsWith(kHotkeyFailed) || line.startsWith("更新检查失败: "),
                 qPrintable("unexpected output: " + line));
}

} // namespace

void TestGnomeCapture::initTestCase()
{
    if (QStandardPaths::findExecutable("gnome-shell").isEmpty())
        QSKIP("gnome-shell is not installed: scripts/install-deps.sh installs it");
}

void TestGnomeCapture::keybindingCopiesExactPixels_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<QRect>("selection"); // device pixels, clear of the toolbar
    QTest::newRow("scale 1") << 1 << QRect(600, 300, 306, 180);
    QTest::newRow("scale 2") << 2 << QRect(600, 300, 306, 180);
}

void TestGnomeCapture::keybindingCopiesExactPixels()
{
    QFETCH(int, scale);
    QFETCH(QRect, selection);

    Session session;
    Session::Options options;
    options.pixels = QSize(1280, 720) * scale;
    options.scale = scale;
    QVERIFY2(startGnome(session, options), qPrintable(session.failure()));

    AppRun app(session);
    QVERIFY(app.running());
    setUpInDesktop(session, QStringLiteral("gnome-scale%1").arg(scale));
    if (QTest::currentTestFailed())
        qWarning("%s", qPrintable(app.output()));
    QVERIFY(!QTest::currentTestFailed());

    // GNOME's portal leaves the pointer out of its picture.
    captureCopiesExactPixels(session, app, "F1", selection, QStringLiteral("gnome-scale%1").arg(scale), QSize(),
                             QPointF(selection.center()) / scale);
}

void TestGnomeCapture::refusalShownOnceAndAskedAgain()
{
    Session session;
    Session::Options options;
    options.screenshotAnswer = QStringLiteral("no");
    QVERIFY2(startGnome(session, options), qPrintable(session.failure()));
    AppRun app(session);
    QVERIFY(app.running());
    // The menu says the desktop refuses, with "Ask Again" below.
    setUpInDesktop(session, QStringLiteral("gnome-refused"), 2);
    QVERIFY2(!QTest::currentTestFailed(), qPrintable(app.output()));
    const int linesAtStart = app.count(kCaptureError);

    // The first refused press: one line, and the notice over the window.
    QImage shot;
    QVERIFY(session.key("F1"));
    QVERIFY2(app.waitForCount(kCaptureError, linesAtStart + 1, 20000), qPrintable(app.output()));
    QVERIFY2(waitForDimmed(session, true, 10000, &shot), "no refusal notice");
    keepShot(shot, "gnome-refused-notice");
    QVERIFY(session.key("Escape"));
    QVERIFY2(waitForDimmed(session, false, 10000, &shot), "the refusal notice did not close");

    // The second: one more line, no notice again.
    QVERIFY(session.key("F1"));
    QVERIFY2(app.waitForCount(kCaptureError, linesAtStart + 2, 20000), qPrintable(app.output()));
    QVERIFY2(!waitForDimmed(session, true, 2000, &shot), "the refusal notice came again");
    QCOMPARE(app.count(kCaptureError), linesAtStart + 2);
    QVERIFY2(app.running(), qPrintable(app.output()));
    QCOMPARE(session.screenshotAnswer(), QStringLiteral("no"));

    // The menu says so and offers to ask again: the store forgets the answer.
    clickMenuButton(session, 1, 2, "gnome-refused-menu"); // "Remove from Desktop", "Ask Again"
    QVERIFY(!QTest::currentTestFailed());
    QTRY_VERIFY_WITH_TIMEOUT(session.screenshotAnswer().isEmpty(), 10000);
    QVERIFY(session.key("Escape"));
    QTest::qWait(300);

    // The next press makes GNOME ask: no answer, no line, until the user's.
    QVERIFY(session.key("F1"));
    QTest::qWait(2500);
    keepShot(session.screenshot(), "gnome-asked-again");
    QCOMPARE(app.count(kCaptureError), linesAtStart + 2);
    // Return takes the default button, Deny: refused again, and said again.
    QVERIFY(session.key("Return"));
    QVERIFY2(app.waitForCount(kCaptureError, linesAtStart + 3, 20000), qPrintable(app.output()));
    QTRY_COMPARE_WITH_TIMEOUT(session.screenshotAnswer(), QStringLiteral("no"), 10000);
    QVERIFY2(waitForDimmed(session, true, 10000, &shot), "no refusal notice after the new refusal");
    keepShot(shot, "gnome-refused-again");
    QVERIFY2(app.running(), qPrintable(app.output()));
    QCOMPARE(app.count(kOverlayStarted), 0);
    onlyExpectedLines(app);
}

int main(int argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--pattern") == 0)
        return runPatternWindow(argc, argv);
    QCoreApplication app(argc, argv);
    TestGnomeCapture test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gnome_capture.moc"
