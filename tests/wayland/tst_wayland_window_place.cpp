// What a capture leaves of the windows on a Wayland desktop: on KWin the
// main window, moved by the user, is where it was after the overlay closed
// (the overlay has a window of its own; the main window is never mapped
// anew, which would have the compositor place it again); on sway another
// program's full-screen window is full screen again (sway keeps one per
// workspace and took the state for the overlay).
#include "wayland_e2e.h"

using namespace ombrix::test;
using Session = PrivateWaylandSession;

class TestWaylandWindowPlace : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void kwinKeepsTheMainWindowsPlace();
    void swayGivesBackFullScreen();
};

namespace {

// The rectangle of everything drawn on KWin's black desktop, leaving out
// a square around the pointer.
QRect litArea(const QImage &shot, QPoint pointer)
{
    QRect r;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if ((shot.pixel(x, y) & 0xFFFFFF) != 0 && (qAbs(x - pointer.x()) > 40 || qAbs(y - pointer.y()) > 40))
                r |= QRect(x, y, 1, 1);
    return r;
}

// Moves every normal window of `resourceClass` to (x, y) through a KWin
// script (what a user's drag does).
bool kwinMove(Session &session, const QString &resourceClass, int x, int y)
{
    const QString path = session.path("move.js");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QStringLiteral("for (const c of workspace.clientList()) {\n"
                           "  if (c.resourceClass == '%1' && c.normalWindow) {\n"
                           "    const g = c.frameGeometry;\n"
                           "    c.frameGeometry = {x: %2, y: %3, width: g.width, height: g.height};\n"
                           "  }\n"
                           "}\n")
                .arg(resourceClass)
                .arg(x)
                .arg(y)
                .toUtf8());
    f.close();
    QDBusMessage load = QDBusMessage::createMethodCall("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript");
    load << path << QStringLiteral("ombrix-move-%1-%2").arg(x).arg(y);
    const QDBusMessage loaded = session.bus().call(load, QDBus::Block, 5000);
    if (loaded.type() != QDBusMessage::ReplyMessage)
        return false;
    QDBusMessage start = QDBusMessage::createMethodCall("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "start");
    return session.bus().call(start, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

} // namespace

void TestWaylandWindowPlace::initTestCase()
{
    for (const char *tool : {"wl-paste", "dbus-daemon"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs %1").arg(tool)));
}

void TestWaylandWindowPlace::kwinKeepsTheMainWindowsPlace()
{
    // Installed on KDE the program may use ScreenShot2: its road, with no line.
    Session session;
    Session::Options options;
    options.authoriseScreenShot2 = true;
    if (!session.start(Session::Compositor::KWin, options)) {
        if (session.compositorMissing())
            QSKIP(qPrintable("KWin cannot start here: " + session.failure()));
        QFAIL(qPrintable(session.failure()));
    }
    const QPoint pointer(1260, 700);
    QVERIFY(session.movePointer(pointer));
    AppRun app(session);
    QVERIFY(app.running());
    QVERIFY2(waitForAnyWindow(session, app), qPrintable(app.output()));
    QTest::qWait(500);
    QVERIFY2(!app.count(kHotkeyFailed), qPrintable(app.output()));

    const QRect placed = litArea(session.screenshot(), pointer);
    QVERIFY2(kwinMove(session, "ombrix-toolbox", 40, 60), "KWin did not run the script");
    QRect moved;
    QTRY_VERIFY_WITH_TIMEOUT((moved = litArea(session.screenshot(), pointer)).topLeft() == QPoint(40, 60), 10000);
    QCOMPARE(moved.size(), placed.size());

    // The overlay dims the picture of the desktop: the main window's pixels change.
    const QImage before = session.screenshot();
    auto dimmed = [&](const QImage &now) {
        int changed = 0, all = 0;
        for (int y = moved.top() + 5; y < moved.bottom() - 5; y += 13)
            for (int x = moved.left() + 5; x < moved.right() - 5; x += 11, ++all)
                changed += now.pixel(x, y) != before.pixel(x, y);
        return changed > all / 2;
    };
    for (int capture = 1; capture <= 2; ++capture) {
        QVERIFY(session.key("F1"));
        QVERIFY2(app.waitForCount(kOverlayStarted, capture, 20000), qPrintable(app.output()));
        QTRY_VERIFY_WITH_TIMEOUT(dimmed(session.screenshot()), 10000);
        QVERIFY(session.key("Escape"));
        QTRY_VERIFY_WITH_TIMEOUT(!dimmed(session.screenshot()), 10000);
        QTest::qWait(300);
        const QImage shot = session.screenshot();
        keepShot(shot, QStringLiteral("kwin-place-after%1").arg(capture));
        QCOMPARE(litArea(shot, pointer), moved);
    }
    QCOMPARE(app.count(kCaptureError), 0);
}

void TestWaylandWindowPlace::swayGivesBackFullScreen()
{
    for (const char *tool : {"wtype", "swaymsg", "pipewire", "unshare"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs %1").arg(tool)));
    Session session;
    Session::Options options;
    options.swayConfig << QStringLiteral("bindsym F1 exec %1 --capture").arg(QStringLiteral(OMBRIX_TOOLBOX_EXE));
    if (!session.start(Session::Compositor::Sway, options)) {
        if (session.compositorMissing())
            QSKIP(qPrintable("sway cannot start here: " + session.failure()));
        QFAIL(qPrintable(session.failure()));
    }
    AppRun app(session);
    QVERIFY(app.running());
    QVERIFY2(waitForAnyWindow(session, app), qPrintable(app.output()));
    QTest::qWait(500);

    // The pattern program full screen over the main window; a capture of it.
    const QRect selection(600, 300, 306, 180);
    captureCopiesExactPixels(session, app, "F1", selection, "sway-fullscreen");
    if (QTest::currentTestFailed())
        return;
    // Then it is full screen again: the whole output shows it, as before.
    int wrong = 0;
    const QList<QPoint> pointers = {QPoint(20, 20), selection.bottomRight() + QPoint(1, 1)};
    QVERIFY2(waitForPattern(session, pointers, &wrong),
             qPrintable(QStringLiteral("the other program is no longer full screen (%1 pixels differ)").arg(wrong)));
    const QString tree = session.run("swaymsg", {"-t", "get_tree"});
    QVERIFY2(tree.contains("\"fullscreen_mode\": 1"), qPrintable(tree));
}

int main(int argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--pattern") == 0)
        return runPatternWindow(argc, argv);
    QCoreApplication app(argc, argv);
    TestWaylandWindowPlace test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wayland_window_place.moc"
