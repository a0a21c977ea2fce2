// The overlay in a real window: mouse drags, the toolbar, keys, the colour
// list and the copy, driven as a user would.
#include "screenshot/channel.h"
#include "screenshot/host_channels.h"
#include "screenshot/overlay_state.h"
#include "support/qml_test_util.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QGuiApplication>
#include <QStyleHints>
#include <QQuickItemGrabResult>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// The module is linked statically, so this reference keeps its plugin in the binary and registers
// it. Without it "import Ombrix.Screenshot" in init() has nothing to resolve to.
Q_IMPORT_QML_PLUGIN(Ombrix_ScreenshotPlugin)

using namespace ombrix::screenshot;

namespace {

// A checkerboard in which a pixel's colour tells roughly where it came from: red changes with each
// 40-pixel column, green with each 40-pixel row, blue stays at 120. Pixel (220, 200) is in column
// 5 and row 5, both odd, so it is (230, 200, 120); pixel (100, 100), in column 2 and row 2, is
// (40, 90, 120).
QImage picture(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x / 40) % 2 ? 230 : 40, (y / 40) % 2 ? 200 : 90, 120));
    return img;
}

} // namespace

// Each test, and each data row, gets a fresh overlay from init(). Input goes in through the window
// as mouse and key events, and the results are read back in three ways: from the state object,
// from the item tree and from grabbed frames. The state pointer belongs to the current overlay, so
// init() fetches it anew and nothing may keep it past cleanup().
class TestOverlayView : public QObject {
    Q_OBJECT

    std::unique_ptr<ombrix::test::QmlHarness> h;
    ScreenshotOverlayState *state = nullptr;
    QImage capture;

    QQuickWindow *win() { return h->window.get(); }

    // Presses, moves in even steps and releases. Multiplying before dividing makes the last move
    // land exactly on the end point: from (200, 150) to (700, 450) in 6 steps, the first move goes
    // to (283, 200) and the sixth to (700, 450).
    void drag(QPoint from, QPoint to, int steps = 6)
    {
        QTest::mousePress(win(), Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(win(), from + (to - from) * i / steps, 5);
        QTest::mouseRelease(win(), Qt::LeftButton, Qt::NoModifier, to, 5);
    }
    // Repeater delegates and popup contents are not QObject children of the
    // overlay: search the window's item tree.
    static QQuickItem *findItem(QQuickItem *from, const QString &name)
    {
        // Depth first, the item itself before its children, so the first match in tree order wins
        // when a name occurs twice. Null means that no item has the name.
        if (from->objectName() == name)
            return from;
        for (QQuickItem *child : from->childItems())
            if (QQuickItem *found = findItem(child, name))
                return found;
        return nullptr;
    }
    void clickItem(const QString &name)
    {
        QQuickItem *item = nullptr;
        // The search sits inside the retried expression because delegates and popup contents may
        // be created some event loop turns after the action that asked for them.
        QTRY_VERIFY((item = findItem(win()->contentItem(), name)) != nullptr);
        QVERIFY2(item, qPrintable(name));
        QTRY_VERIFY(item->isVisible());
        // The mouse functions take window coordinates, which are the scene's, while the item's own
        // centre is relative to its parents' positions; hence the mapping.
        const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(win(), Qt::LeftButton, Qt::NoModifier, c.toPoint());
    }

private slots:
    void init()
    {
        capture = picture(1280, 800);
        // Window, captured picture and display size are all 1280 x 800. That one-to-one scale lets
        // the tests use the same numbers for mouse positions, selection rectangles and picture
        // pixels.
        h = std::make_unique<ombrix::test::QmlHarness>(QByteArray("import Ombrix.Screenshot\nScreenshotOverlay {}\n"), QSize(1280, 800));
        h->root->setProperty("capturedImage", QVariant::fromValue(capture));
        h->root->setProperty("displaySize", QSizeF(1280, 800));
        state = h->root->property("overlayState").value<ScreenshotOverlayState *>();
        QVERIFY(state);
        // Key events reach the overlay's root through the focus, so a test that types must not
        // start before the root has it.
        QTRY_VERIFY(h->root->hasActiveFocus());
    }
    void cleanup()
    {
        // A test's handler holds references to that test's local variables. It is taken out here,
        // where it also happens after a failed check has left the test early, so that no later
        // copy can call it.
        ombrix::channel::NamedChannels::removeMethodCallHandler(kClipboardChannel);
        h.reset();
    }

    void clickWithoutMovementSelectsNothing()
    {
        QTest::mouseClick(win(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
        // The checks below expect that nothing happened, and retrying ones would pass at once. The
        // wait gives a wrong reaction time to show itself.
        QTest::qWait(30);
        QVERIFY(!state->hasSelection());
        QVERIFY(!h->find("overlayToolbar")->isVisible());
    }

    void dragSelectsAndShowsTheToolbar_data()
    {
        // The expected toolbar place follows from its 330 x 40 size: right edges aligned and 8
        // pixels below the selection. For the first row that is x = 700 - 330 = 370 and y = 450 +
        // 8 = 458. The second row drags backwards and must give the same normalised rectangle.
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QRectF>("selection");
        QTest::addColumn<QPointF>("toolbar");
        QTest::newRow("down-right") << QPoint(200, 150) << QPoint(700, 450) << QRectF(200, 150, 500, 300) << QPointF(370, 458);
        QTest::newRow("up-left") << QPoint(700, 450) << QPoint(200, 150) << QRectF(200, 150, 500, 300) << QPointF(370, 458);
        // Here both rules give way to the window's edge. Aligned right, x would be 948, but 8
        // pixels are kept free, so 1280 - 330 - 8 = 942. Below the selection the bar would end at
        // 828, past 800, so it moves inside: 780 - 40 - 8 = 732.
        QTest::newRow("near the bottom-right corner") << QPoint(1000, 500) << QPoint(1278, 780) << QRectF(1000, 500, 278, 280)
                                                      << QPointF(942, 732);
    }
    void dragSelectsAndShowsTheToolbar()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QRectF, selection);
        QFETCH(QPointF, toolbar);
        drag(from, to);
        QTRY_VERIFY(state->hasSelection());
        QCOMPARE(state->selectionRect(), selection);
        auto *bar = h->find("overlayToolbar");
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(QPointF(bar->x(), bar->y()), toolbar);
        QCOMPARE(bar->size(), QSizeF(330, 40));

        // On screen: the whole picture outside the selection dimmed (each
        // corner of the window too), the selection clear.
        const QRect inside = selection.toRect().adjusted(4, 4, -4, -4);
        // The last two points lie straight above and straight left of the selection, where a
        // dimming made of separate strips could leave a gap that the corners don't show. The inner
        // samples are 4 pixels in, clear of whatever is drawn along the edge.
        const QList<QPoint> outside{{2, 2}, {1277, 2}, {2, 797}, {1277, 797}, {inside.left(), 2}, {2, inside.top()}};
        auto near = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 &&
                   std::abs(qBlue(a) - qBlue(b)) <= 3;
        };
        // Black at this opacity leaves 1 - 115/255, about 0.549, of each channel: red 230 becomes
        // 126 and red 40 becomes 22. The tolerance of 3 in near() absorbs differences in rounding.
        auto dimmed = [](QRgb c) {
            const double keep = 1 - 0x73 / 255.0; // black at 45 %
            return qRgb(int(qRed(c) * keep + 0.5), int(qGreen(c) * keep + 0.5), int(qBlue(c) * keep + 0.5));
        };
        // Kept outside the lambda so that the failure message can print pixels of the last frame
        // grabbed.
        QImage frame;
        auto drawnAsExpected = [&] {
            frame = win()->grabWindow();
            for (const QPoint &p : outside)
                if (!selection.contains(p) && !near(frame.pixel(p), dimmed(capture.pixel(p))))
                    return false;
            return near(frame.pixel(inside.topLeft()), capture.pixel(inside.topLeft())) &&
                   near(frame.pixel(inside.bottomRight()), capture.pixel(inside.bottomRight()));
        };
        // The state changes before the scene is drawn again, so new frames are grabbed until one
        // fits.
        QTRY_VERIFY2(drawnAsExpected(), qPrintable(QString("corners %1 %2 %3 %4, inside %5")
                                                      .arg(frame.pixel(outside[0]), 0, 16)
                                                      .arg(frame.pixel(outside[1]), 0, 16)
                                                      .arg(frame.pixel(outside[2]), 0, 16)
                                                      .arg(frame.pixel(outside[3]), 0, 16)
                                                      .arg(frame.pixel(inside.topLeft()), 0, 16)));
    }

    // The save button's dialog: a save dialog (its button says "Save"), titled,
    // opened in the user's Pictures folder (home when there is none) with the
    // suggested name; what is chosen there is written.
    void saveDialogSaysSaveAndOpensInPictures_data()
    {
        QTest::addColumn<bool>("picturesExists");
        QTest::newRow("Pictures") << true;
        QTest::newRow("no Pictures") << false;
    }
    void saveDialogSaysSaveAndOpensInPictures()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows' Pictures is the shell's own folder, not one below a HOME the test can set");
#endif
        QFETCH(bool, picturesExists);
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
        // Qt finds the Pictures folder through HOME and the user-dirs file in the config folder.
        // Both variables have to move, or the real user's settings would decide where the dialog
        // opens.
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
        // A failed check returns from the test at once; the guard puts the environment back on
        // that way out too.
        auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            qputenv("XDG_CONFIG_HOME", oldConfig);
        });
        if (picturesExists)
            QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Pictures")));
        const QString folder = picturesExists ? home.filePath(QStringLiteral("Pictures")) : home.path();

        drag(QPoint(200, 150), QPoint(500, 350));
        QTRY_VERIFY(state->hasSelection());
        // Called directly on this thread, so it must return while the dialog is still open for the
        // lines below to drive it.
        QMetaObject::invokeMethod(state, "_downloadImage");
        QFileDialog *dialog = nullptr;
        // Searched anew on each try, as the dialog appears later. The cast gives both return
        // statements the same type, which the lambda's deduced return type requires.
        QTRY_VERIFY_WITH_TIMEOUT((dialog = [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                    return d;
            return static_cast<QFileDialog *>(nullptr);
        }()) != nullptr, 10000);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Save screenshot"));
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        QVERIFY(box);
        // The button is fetched by either standard role, so that the check that follows judges the
        // text the user sees. The ampersand marking the keyboard shortcut is removed first.
        QPushButton *accept = box->button(QDialogButtonBox::Save) ? box->button(QDialogButtonBox::Save)
                                                                   : box->button(QDialogButtonBox::Open);
        QVERIFY(accept);
        QCOMPARE(accept->text().remove(u'&'), QStringLiteral("Save"));
        // Canonical paths, because the temporary folder may be reached through a symbolic link and
        // the two spellings would then differ.
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(folder).canonicalPath());
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        // The digits can't be known beforehand, so the name is matched by its shape and then read
        // back to learn which file must appear.
        QTRY_VERIFY(QRegularExpression(QStringLiteral("^ombrix_capture_\\d{13}\\.png$")).match(name->text()).hasMatch());
        const QString expected = QDir(folder).filePath(name->text());
        // Connected before the click, so a signal sent during the click is counted as well. Saving
        // has to end the overlay with exactly one cancel().
        QSignalSpy cancelled(h->root, SIGNAL(cancel()));
        QTest::mouseClick(accept, Qt::LeftButton);
        QTRY_VERIFY(QFileInfo::exists(expected));
        QCOMPARE(QImage(expected).size(), QSize(300, 200));
        QTRY_COMPARE(cancelled.count(), 1);
    }

    void toolbarButtonsSquareAndQuietOnHover()
    {
        drag(QPoint(200, 150), QPoint(700, 450));
        QTRY_VERIFY(h->find("overlayToolbar")->isVisible());
        // A button without a background item yields an invalid colour, whose alpha is 255. It
        // would thus count as filled and fail the hover check below, except for the current tool.
        auto background = [](QQuickItem *button) {
            auto *bg = qvariant_cast<QQuickItem *>(button->property("background"));
            return bg ? bg->property("color").value<QColor>() : QColor();
        };
        const char *const names[] = {"toolButton_pen", "toolButton_arrow", "toolButton_rect", "toolButton_mosaic",
                                     "colorButton", "saveButton"};
        for (const char *name : names) {
            QQuickItem *button = findItem(win()->contentItem(), QString::fromLatin1(name));
            QVERIFY2(button, name);
            QCOMPARE(button->size(), QSizeF(32, 32));
        }
        // Placed after the size checks, so those still run where hovering can't be tested.
        if (!QGuiApplication::styleHints()->useHoverEffects())
            QSKIP("no hover effects on this platform (Qt's offscreen platform, as the Windows suites run)");
        for (const char *name : names) {
            QQuickItem *button = findItem(win()->contentItem(), QString::fromLatin1(name));
            // Hovered, a button other than the current tool stays transparent.
            const QPointF c = button->mapToScene(QPointF(16, 16));
            QTest::mouseMove(win(), c.toPoint());
            QTRY_VERIFY2(button->property("hovered").toBool(), name);
            // The arrow is the tool a new overlay starts with, so its button alone is expected to
            // show a background.
            const bool current = qstrcmp(name, "toolButton_arrow") == 0;
            QVERIFY2((background(button).alpha() > 0) == current, name);
        }
    }

    void toolbarDrawsAndEnterCopies()
    {
        QVariantMap sent;
        // Stands in for the clipboard's host side and keeps the arguments of the call, which are
        // examined once the overlay has reported cancel().
        ombrix::channel::NamedChannels::setMethodCallHandler(kClipboardChannel, [&](const QString &, const QVariant &a) {
            sent = a.toMap();
            return QVariant();
        });
        QSignalSpy cancel(h->root, SIGNAL(cancel()));
        drag({100, 100}, {500, 400});
        clickItem("toolButton_rect");
        QCOMPARE(state->currentTool(), int(DrawTool::rect));
        QVERIFY(h->root->hasActiveFocus()); // the button gave focus back
        // With a selection in place, a drag inside it draws with the current tool and no longer
        // selects.
        drag({150, 150}, {300, 250});
        QCOMPARE(state->annotationCount(), 1);
        // A press on the toolbar starts no drag.
        clickItem("toolButton_pen");
        QCOMPARE(state->annotationCount(), 1);

        QTest::keyClick(win(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(cancel.count(), 1, 3000);
        // The copy is cropped to the selection, 500 - 100 by 400 - 100, and its pixel (0, 0) is
        // window position (100, 100).
        QCOMPARE(sent.value("width").toInt(), 400);
        QCOMPARE(sent.value("height").toInt(), 300);
        const QImage out = QImage::fromData(sent.value("pngBytes").toByteArray()).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(out.pixel(50, 50), kPaletteRed);   // rectangle corner at (150, 150) - (100, 100)
        QCOMPARE(out.pixel(120, 100), capture.pixel(220, 200)); // inside untouched
    }

    void colourListAndUndo()
    {
        drag({100, 100}, {600, 500});
        clickItem("colorButton");
        auto *popupItem = h->root->findChild<QObject *>("colorPopup");
        QVERIFY(popupItem);
        QTRY_VERIFY(popupItem->property("opened").toBool());
        clickItem("colorItem_2");
        QTRY_COMPARE(state->currentColor(), QColor::fromRgba(kPaletteGreen));
        // The open list holds the focus. Until the root has it back, the Ctrl+Z below would not
        // arrive.
        QTRY_VERIFY(h->root->hasActiveFocus());
        drag({200, 200}, {300, 300});
        drag({220, 200}, {320, 300});
        QCOMPARE(state->annotationCount(), 2);
        QCOMPARE(state->annotations().first().color, kPaletteGreen);
        QTest::keyClick(win(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(state->annotationCount(), 1);
        // Delete drops the selection, but the chosen colour outlives it and serves the next one.
        QTest::keyClick(win(), Qt::Key_Delete);
        QVERIFY(!state->hasSelection());
        QCOMPARE(state->currentColor(), QColor::fromRgba(kPaletteGreen));
    }

    void secondaryTapClearsAndEscapeCancels()
    {
        drag({100, 100}, {600, 500});
        drag({200, 200}, {300, 300});
        // (900, 700) is outside the selection, which ends at (600, 500): the right click clears
        // selection and annotations wherever it lands in the dimmed part.
        QTest::mouseClick(win(), Qt::RightButton, Qt::NoModifier, QPoint(900, 700));
        QTRY_VERIFY(!state->hasSelection());
        QCOMPARE(state->annotationCount(), 0);
        // Created after the right click, so the one signal counted comes from Escape.
        QSignalSpy cancel(h->root, SIGNAL(cancel()));
        QTest::keyClick(win(), Qt::Key_Escape);
        QCOMPARE(cancel.count(), 1);
    }

    void looksFinishedMidAnnotation()
    {
        drag({240, 160}, {900, 560});
        clickItem("toolButton_arrow");
        drag({300, 500}, {600, 250});
        clickItem("toolButton_mosaic");
        drag({650, 300}, {850, 330}, 20);
        clickItem("toolButton_rect");
        // This third annotation is left unfinished on purpose: the button is still down when the
        // frame is grabbed, so the picture shows a rectangle in the making.
        QTest::mousePress(win(), Qt::LeftButton, Qt::NoModifier, QPoint(320, 200));
        QTest::mouseMove(win(), QPoint(340, 220), 5);
        QTest::mouseMove(win(), QPoint(560, 300), 5);
        QTest::qWait(100);
        const QImage shot = win()->grabWindow();
        // Released before the checks, which lets the rectangle count as the third annotation and
        // leaves no button pressed if one of them fails.
        QTest::mouseRelease(win(), Qt::LeftButton, Qt::NoModifier, QPoint(560, 300), 5);
        const QString out = qEnvironmentVariable("OMBRIX_OVERLAY_SHOT");
        if (!out.isEmpty())
            shot.save(out);
        // Dimmed outside, clear inside, the picture under both.
        const QColor outside = shot.pixelColor(100, 100), inside = shot.pixelColor(880, 540);
        // (880, 540) is in the selection's lower right corner, away from all three annotations.
        // Red is 40 at both points, so about 40 is expected inside and about 22 outside.
        const QColor orig = capture.pixelColor(880, 540), origOut = capture.pixelColor(100, 100);
        QVERIFY(std::abs(inside.red() - orig.red()) <= 2);
        QVERIFY(std::abs(outside.red() - int(origOut.red() * 0.55)) <= 3);
        QCOMPARE(state->annotationCount(), 3);
    }
};

int main(int argc, char **argv)
{
    ombrix::test::useMaterialStyle();
    // As the program: file dialogs fall back to the widgets dialog.
    QApplication app(argc, argv);
    TestOverlayView t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_overlay_view.moc"
