// Geometry, pointer and key handling, pixel export, mosaic and the clipboard
// channel of the screenshot overlay, without a window.
#include "screenshot/captured_image_view.h"
#include "screenshot/channel.h"
#include "screenshot/export.h"
#include "screenshot/host_channels.h"
#include "screenshot/mosaic.h"
#include "screenshot/overlay_state.h"
#include "screenshot/screenshot_painter.h"
#include "test_util.h"

#include <QBuffer>
#include <QClipboard>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace ombrix::screenshot;
using namespace overlay_test;
namespace img = ombrix::screenshot::imaging;

// Test data columns are stored as QVariant, so the types need to be known to the meta-type system
// before addColumn() and QFETCH can use them.
Q_DECLARE_METATYPE(LogicalRect)
Q_DECLARE_METATYPE(QList<QPointF>)

namespace {

constexpr QRgb W_ = 0xFFFFFFFF;
constexpr QRgb R_ = kPaletteRed;

QImage solid(int w, int h, QRgb c)
{
    QImage i(w, h, QImage::Format_ARGB32);
    i.fill(c);
    return i;
}

// A state with a picture, a display size and a finished selection.
void select(ScreenshotOverlayState &s, QPointF a, QPointF b)
{
    // A drag makes a selection just while the state has none. Once there is one, the same three
    // calls draw an annotation with the current tool, as stroke() does, so this helper must come
    // first.
    s.onDragStart(a);
    s.onDragMove(b);
    s.onDragEnd();
}

// Needs a finished selection and at least one point. The first point is the press and the others
// are moves; a list of one point is a press and release without any move.
void stroke(ScreenshotOverlayState &s, const QList<QPointF> &pts)
{
    s.onDragStart(pts.first());
    for (qsizetype i = 1; i < pts.size(); ++i)
        s.onDragMove(pts[i]);
    s.onDragEnd();
}

// Compares coordinates exactly, because QPointF's own == is a fuzzy comparison and would accept
// points that differ slightly.
bool exactlyEqual(const QList<QPointF> &a, const QList<QPointF> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].x() != b[i].x() || a[i].y() != b[i].y())
            return false;
    return true;
}

} // namespace

class TestOverlayLogic : public QObject {
    Q_OBJECT

private slots:
    // Geometry -----------------------------------------------------------------
    void toolbarPosition_data()
    {
        QTest::addColumn<LogicalRect>("selection");
        QTest::addColumn<QSizeF>("overlay");
        QTest::addColumn<QPointF>("expected");
        // The rows follow from a toolbar 330 wide and 40 high with a margin of 8. In the first
        // row, x is 600 - 330 = 270 and y is 400 + 8 = 408.
        const QSizeF fhd(1920, 1080);
        QTest::newRow("below, right-aligned") << LogicalRect{100, 100, 600, 400} << fhd << QPointF(270, 408);
        // The last bottom edge with room below: 1024 + 8 + 40 + 8 is exactly 1080.
        QTest::newRow("bottom 56 above screen bottom stays below") << LogicalRect{100, 100, 600, 1024} << fhd << QPointF(270, 1032);
        // One unit lower there is no room below, so the toolbar moves up into the selection: 1025
        // - 8 - 40 = 977.
        QTest::newRow("bottom 55 above screen bottom goes inside") << LogicalRect{100, 100, 600, 1025} << fhd << QPointF(270, 977);
        // Right alignment would give 1915 - 330 = 1585. The limit is 1920 - 330 - 8 = 1582.
        QTest::newRow("right edge pulls it in") << LogicalRect{1700, 100, 1915, 300} << fhd << QPointF(1582, 308);
        QTest::newRow("narrow selection reaches left beyond it") << LogicalRect{400, 100, 500, 150} << fhd << QPointF(170, 158);
        // 110 - 330 is negative, so the left margin decides.
        QTest::newRow("narrow at the left edge is held at 8") << LogicalRect{10, 100, 110, 150} << fhd << QPointF(8, 158);
        QTest::newRow("whole screen") << LogicalRect{0, 0, 1920, 1080} << fhd << QPointF(1582, 1032);
        // Below would end at 78 in an overlay 50 high, and inside would start at 30 - 48 = -18, so
        // y is held at the margin of 8.
        QTest::newRow("too low to fit either way goes to the top") << LogicalRect{10, 0, 400, 30} << QSizeF(800, 50) << QPointF(70, 8);
    }
    void toolbarPosition()
    {
        QFETCH(LogicalRect, selection);
        QFETCH(QSizeF, overlay);
        QFETCH(QPointF, expected);
        ScreenshotOverlayState s;
        // The drag goes from the bottom right to the top left, so the position is computed from a
        // selection that had to be put in order first.
        select(s, QPointF(selection.right, selection.bottom), QPointF(selection.left, selection.top));
        QCOMPARE(s.selection().value(), selection);
        QCOMPARE(s._getToolbarPosition(overlay), expected);
    }

    void spacedPathPoints_data()
    {
        QTest::addColumn<QList<QPointF>>("input");
        QTest::addColumn<QList<QPointF>>("expected");
        // Puts the points on the x axis, so that distances can be read off as plain differences.
        auto xs = [](std::initializer_list<double> v) {
            QList<QPointF> out;
            for (double x : v)
                out.append(QPointF(x, 0));
            return out;
        };
        QTest::newRow("empty") << QList<QPointF>() << QList<QPointF>();
        QTest::newRow("one point") << xs({3}) << xs({3});
        // The second point is nearer than the spacing but is the end of the stroke, so it stays.
        QTest::newRow("two close points keep both ends") << xs({0, 5}) << xs({0, 5});
        // 5 and 10 are within 11.5 of 0, 12 is not and is kept. 20 is just 8 past 12 and drops
        // out; 30 is 18 past it.
        QTest::newRow("thinned, last appended") << xs({0, 5, 10, 12, 20, 30}) << xs({0, 12, 30});
        QTest::newRow("exactly 11.5 is kept") << xs({0, 11.5, 23}) << xs({0, 11.5, 23});
        QTest::newRow("just under 11.5 is dropped") << xs({0, 11.49, 14}) << xs({0, 14});
        // The final 20 is already the last point kept, so adding the end of the stroke must not
        // repeat it.
        QTest::newRow("repeated last point not doubled") << xs({0, 20, 20}) << xs({0, 20});
        // The distance is measured in a straight line: (7, 7) is 9.9 from the start and is
        // dropped, (9, 9) is 12.7 away and is kept.
        QTest::newRow("diagonal distance") << QList<QPointF>{{0, 0}, {7, 7}, {9, 9}} << QList<QPointF>{{0, 0}, {9, 9}};
        // 16 is kept as it is 16 away from 0, though just 8 from the dropped point before it. 24
        // is 8 from 16 and stays because it is the last.
        QTest::newRow("distance from last kept, not previous")
            << xs({0, 8, 16, 20, 24}) << xs({0, 16, 24});
    }
    void spacedPathPoints()
    {
        QFETCH(QList<QPointF>, input);
        QFETCH(QList<QPointF>, expected);
        const QList<QPointF> got = ScreenshotPainter::_spacedPathPoints(input);
        QVERIFY2(exactlyEqual(got, expected), qPrintable(QStringLiteral("got %1 points").arg(got.size())));
    }

    void normalizedRect_data()
    {
        QTest::addColumn<LogicalRect>("input");
        QTest::addColumn<LogicalRect>("expected");
        QTest::newRow("already normal") << LogicalRect{1, 2, 3, 4} << LogicalRect{1, 2, 3, 4};
        QTest::newRow("reversed x") << LogicalRect{3, 2, 1, 4} << LogicalRect{1, 2, 3, 4};
        QTest::newRow("reversed y") << LogicalRect{1, 4, 3, 2} << LogicalRect{1, 2, 3, 4};
        // The axes are put in order independently, and the fractional values must come through
        // unrounded.
        QTest::newRow("both reversed, fractional") << LogicalRect{0.3, 0.7, 0.1, -0.2} << LogicalRect{0.1, -0.2, 0.3, 0.7};
        QTest::newRow("empty") << LogicalRect{5, 5, 5, 5} << LogicalRect{5, 5, 5, 5};
    }
    void normalizedRect()
    {
        QFETCH(LogicalRect, input);
        QFETCH(LogicalRect, expected);
        QCOMPARE(ScreenshotPainter::_normalizedRect(input), expected);
    }

    void clampToSelection_data()
    {
        QTest::addColumn<QPointF>("p");
        QTest::addColumn<QPointF>("expected");
        QTest::newRow("inside") << QPointF(150, 150) << QPointF(150, 150);
        QTest::newRow("left") << QPointF(10, 150) << QPointF(100, 150);
        QTest::newRow("right") << QPointF(900, 150) << QPointF(300, 150);
        QTest::newRow("above") << QPointF(150, -40) << QPointF(150, 100);
        QTest::newRow("below") << QPointF(150, 999) << QPointF(150, 200);
        QTest::newRow("corner") << QPointF(-1, 1e9) << QPointF(100, 200);
        // The right and bottom edges count as reachable here. Starting a stroke is stricter: a
        // press on the right edge is outside, as annotationDrag() checks.
        QTest::newRow("on the right edge") << QPointF(300, 200) << QPointF(300, 200);
    }
    void clampToSelection()
    {
        QFETCH(QPointF, p);
        QFETCH(QPointF, expected);
        ScreenshotOverlayState s;
        QCOMPARE(s._clampToSelection(p), p); // no selection: unchanged
        select(s, {100, 100}, {300, 200});
        QCOMPARE(s._clampToSelection(p), expected);
    }

    void cropGeometry_data()
    {
        QTest::addColumn<LogicalRect>("selection");
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSizeF>("display");
        QTest::addColumn<QRect>("crop");
        QTest::addColumn<QPointF>("mapped"); // where the overlay point (50, 40) lands in the crop
        // The crop takes in pixels that are partly covered: 10.2 and 20.7 go down to 10 and 20,
        // 30.1 and 40.5 go up to 31 and 41, hence 21 x 21. The point (50, 40) is then counted from
        // the crop's corner.
        QTest::newRow("scale 1") << LogicalRect{10.2, 20.7, 30.1, 40.5} << QSize(100, 100) << QSizeF(100, 100)
                                 << QRect(10, 20, 21, 21) << QPointF(40, 20);
        // Coordinates are scaled before they are rounded. The left edge 10.25 becomes 20.5 and
        // then 20, and the right edge 20.1 becomes 40.2 and then 41, so the width is 21.
        QTest::newRow("scale 2") << LogicalRect{10.25, 5.5, 20.1, 10} << QSize(200, 100) << QSizeF(100, 50)
                                 << QRect(20, 11, 21, 9) << QPointF(80, 69);
        QTest::newRow("scale 1.5") << LogicalRect{0, 0, 100, 100} << QSize(150, 150) << QSizeF(100, 100)
                                   << QRect(0, 0, 150, 150) << QPointF(75, 60);
        // A 100 x 50 selection at ratio 2 is 200 x 100 pixels of the same place.
        QTest::newRow("ratio 2, 100 x 50 units") << LogicalRect{30, 40, 130, 90} << QSize(1920, 1080)
                                                 << QSizeF(960, 540) << QRect(60, 80, 200, 100) << QPointF(40, 0);
        // Pointer positions at a fractional ratio are native pixels divided by
        // it: 29 / 1.75 times 1.75 comes out a hair below 29, and a plain
        // floor / ceil would widen the crop by one pixel on each side.
        QTest::newRow("ratio 1.75, edges from native pixels")
            << LogicalRect{29 / 1.75, 58 / 1.75, 122 / 1.75, 116 / 1.75} << QSize(1920, 1080)
            << QSizeF(1920 / 1.75, 1080 / 1.75) << QRect(29, 58, 93, 58) << QPointF(50 * 1.75 - 29, 40 * 1.75 - 58);
        // 1920 / 1536 is 1.25, so the edges return to the native pixels 11, 13, 1911 and 1079. The
        // crop must be 1900 x 1066 with no extra pixel from floating point error.
        QTest::newRow("ratio 1.25, edges from native pixels")
            << LogicalRect{11 / 1.25, 13 / 1.25, 1911 / 1.25, 1079 / 1.25} << QSize(1920, 1080)
            << QSizeF(1536, 864) << QRect(11, 13, 1900, 1066) << QPointF(62.5 - 11, 50 - 13);
        // The mapped point lies outside the crop and comes out negative: mapPoint() moves and
        // scales but does not clamp.
        QTest::newRow("touches right and bottom") << LogicalRect{90, 90, 100, 100} << QSize(100, 100) << QSizeF(100, 100)
                                                  << QRect(90, 90, 10, 10) << QPointF(-40, -50);
        // The far corner is cut back to the picture, which leaves 100 - 95 = 5 pixels each way.
        QTest::newRow("beyond right and bottom") << LogicalRect{95, 95, 120, 130} << QSize(100, 100) << QSizeF(100, 100)
                                                 << QRect(95, 95, 5, 5) << QPointF(-45, -55);
        // A crop has at least one pixel in each direction, so an empty selection does not lead to
        // an empty image.
        QTest::newRow("empty is 1x1") << LogicalRect{50, 50, 50, 50} << QSize(100, 100) << QSizeF(100, 100)
                                      << QRect(50, 50, 1, 1) << QPointF(0, -10);
        // Starting at 100 would leave no pixel in a picture 100 wide, so the start is drawn back
        // to 99.
        QTest::newRow("empty at far corner is 1x1") << LogicalRect{100, 100, 100, 100} << QSize(100, 100)
                                                    << QSizeF(100, 100) << QRect(99, 99, 1, 1) << QPointF(-49, -59);
        // The start is raised to 0 while the end stays at 3, so the crop shrinks instead of
        // moving.
        QTest::newRow("negative start") << LogicalRect{-5, -5, 3, 3} << QSize(100, 100) << QSizeF(100, 100)
                                        << QRect(0, 0, 3, 3) << QPointF(50, 40);
        QTest::newRow("reversed corners") << LogicalRect{30.1, 40.5, 10.2, 20.7} << QSize(100, 100) << QSizeF(100, 100)
                                          << QRect(10, 20, 21, 21) << QPointF(40, 20);
        // An empty display size must not be divided by; a scale of 1 takes its place.
        QTest::newRow("no display size maps 1:1") << LogicalRect{10, 10, 20, 20} << QSize(100, 100) << QSizeF(0, 0)
                                                  << QRect(10, 10, 10, 10) << QPointF(40, 30);
    }
    void cropGeometry()
    {
        QFETCH(LogicalRect, selection);
        QFETCH(QSize, image);
        QFETCH(QSizeF, display);
        QFETCH(QRect, crop);
        QFETCH(QPointF, mapped);
        const CropGeometry g = img::cropGeometry(selection, image, display);
        QCOMPARE(g.rect(), crop);
        QCOMPARE(g.mapPoint(QPointF(50, 40)), mapped);
    }

    void arrowHead_data()
    {
        QTest::addColumn<QPointF>("s");
        QTest::addColumn<QPointF>("e");
        QTest::addColumn<QPointF>("h1");
        QTest::addColumn<QPointF>("h2");
        // The two head lines are 16 long and stand 30 degrees off the shaft. Each end is therefore
        // 16 * cos 30 = 13.856 back along the shaft and 16 * sin 30 = 8 to the side.
        const double c = 16 * std::cos(M_PI / 6); // 13.856...
        QTest::newRow("left to right") << QPointF(0, 0) << QPointF(100, 0) << QPointF(100 - c, 8) << QPointF(100 - c, -8);
        // The order of the two ends turns with the direction: the first is below the shaft for an
        // arrow to the right and above it for one to the left.
        QTest::newRow("right to left: head at the left, pointing left")
            << QPointF(100, 0) << QPointF(0, 0) << QPointF(c, -8) << QPointF(c, 8);
        QTest::newRow("downwards") << QPointF(0, 0) << QPointF(0, 50) << QPointF(-8, 50 - c) << QPointF(8, 50 - c);
        // Without a length there is no direction; the head then comes out as for an arrow pointing
        // right, with its ends at 5 + 8 = 13 and 5 - 8 = -3.
        QTest::newRow("no length points back left") << QPointF(5, 5) << QPointF(5, 5) << QPointF(5 - c, 13) << QPointF(5 - c, -3);
    }
    void arrowHead()
    {
        QFETCH(QPointF, s);
        QFETCH(QPointF, e);
        QFETCH(QPointF, h1);
        QFETCH(QPointF, h2);
        const auto [a, b] = ScreenshotPainter::arrowHead(s, e);
        // The ends come from sines and cosines, so they are compared within a tiny tolerance and
        // not for equality.
        QVERIFY2(std::abs(a.x() - h1.x()) < 1e-9 && std::abs(a.y() - h1.y()) < 1e-9, qPrintable(QStringLiteral("h1 %1,%2").arg(a.x()).arg(a.y())));
        QVERIFY2(std::abs(b.x() - h2.x()) < 1e-9 && std::abs(b.y() - h2.y()) < 1e-9, qPrintable(QStringLiteral("h2 %1,%2").arg(b.x()).arg(b.y())));
    }

    // Pointer state machine ------------------------------------------------------
    void selectionDrag_data()
    {
        QTest::addColumn<QList<QPointF>>("moves"); // first is the drag start
        QTest::addColumn<bool>("selected");
        QTest::addColumn<LogicalRect>("expected");
        QTest::newRow("press and release, no move") << QList<QPointF>{{10, 10}} << false << LogicalRect{};
        // Both sides have to reach 2 units: this drag is 40 high but 1 wide, which is too small.
        QTest::newRow("tiny: 1 unit wide") << QList<QPointF>{{10, 10}, {11, 50}} << false << LogicalRect{};
        QTest::newRow("tiny: 1.9 units high") << QList<QPointF>{{10, 10}, {50, 11.9}} << false << LogicalRect{};
        QTest::newRow("2 x 2 is kept") << QList<QPointF>{{10, 10}, {12, 12}} << true << LogicalRect{10, 10, 12, 12};
        QTest::newRow("forward") << QList<QPointF>{{100, 50}, {200, 120}, {300, 200}} << true << LogicalRect{100, 50, 300, 200};
        QTest::newRow("reversed gives the same") << QList<QPointF>{{300, 200}, {250, 20}, {100, 50}} << true << LogicalRect{100, 50, 300, 200};
        // What counts is the size at release, not the largest one reached on the way.
        QTest::newRow("shrinks back below 2") << QList<QPointF>{{10, 10}, {80, 80}, {11, 11}} << false << LogicalRect{};
    }
    void selectionDrag()
    {
        QFETCH(QList<QPointF>, moves);
        QFETCH(bool, selected);
        QFETCH(LogicalRect, expected);
        ScreenshotOverlayState s;
        s.setOverlaySize(QSizeF(1920, 1080));
        s.onDragStart(moves.first());
        // While the selection is being dragged the state reports isSelecting() and hides the
        // toolbar. Both turn round at the end of the drag if the selection is kept.
        QVERIFY(s.isSelecting());
        QVERIFY(!s.toolbarVisible());
        for (qsizetype i = 1; i < moves.size(); ++i)
            s.onDragMove(moves[i]);
        s.onDragEnd();
        QVERIFY(!s.isSelecting());
        QCOMPARE(s.hasSelection(), selected);
        QCOMPARE(s.toolbarVisible(), selected);
        if (selected) {
            QCOMPARE(s.selection().value(), expected);
        } else if (moves.size() > 1) {
            QVERIFY(!s.selectionStart()); // a too-small selection is forgotten whole
            QVERIFY(!s.selectionEnd());
        }
    }

    void annotationDrag_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QList<QPointF>>("moves");
        QTest::addColumn<int>("annotations");
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("end");
        QTest::addColumn<QList<QPointF>>("points"); // empty: none expected
        // Selection is (100, 100)-(300, 200).
        QTest::newRow("arrow inside") << int(DrawTool::arrow) << QList<QPointF>{{120, 120}, {150, 150}, {200, 180}}
                                      << 1 << QPointF(120, 120) << QPointF(200, 180) << QList<QPointF>();
        // The end point is limited on each axis by itself: 500 becomes 300 and -50 becomes 100.
        QTest::newRow("rect leaving the selection is clamped")
            << int(DrawTool::rect) << QList<QPointF>{{120, 120}, {500, -50}} << 1 << QPointF(120, 120)
            << QPointF(300, 100) << QList<QPointF>();
        // Clamped moves are still recorded when they differ, so the path follows the right edge
        // from (300, 150) to (300, 160).
        QTest::newRow("pen leaving the selection runs along its edge")
            << int(DrawTool::pen) << QList<QPointF>{{290, 150}, {310, 150}, {320, 160}} << 1 << QPointF(290, 150)
            << QPointF(300, 160) << QList<QPointF>{{290, 150}, {300, 150}, {300, 160}};
        QTest::newRow("still pointer adds no points")
            << int(DrawTool::pen) << QList<QPointF>{{150, 150}, {160, 150}, {160, 150}, {160, 150}, {170, 150}} << 1
            << QPointF(150, 150) << QPointF(170, 150) << QList<QPointF>{{150, 150}, {160, 150}, {170, 150}};
        // Both moves are clamped to (300, 150), and the second adds nothing. Repeats are therefore
        // judged after clamping, not on the raw pointer positions.
        QTest::newRow("clamped repeats outside add no points")
            << int(DrawTool::mosaic) << QList<QPointF>{{150, 150}, {400, 150}, {500, 150}} << 1 << QPointF(150, 150)
            << QPointF(300, 150) << QList<QPointF>{{150, 150}, {300, 150}};
        // Unlike a selection, an annotation has no minimum size; its end is then the same as its
        // start.
        QTest::newRow("press without move still makes an annotation")
            << int(DrawTool::pen) << QList<QPointF>{{150, 150}} << 1 << QPointF(150, 150) << QPointF(150, 150)
            << QList<QPointF>{{150, 150}};
        QTest::newRow("starting outside does nothing")
            << int(DrawTool::arrow) << QList<QPointF>{{50, 50}, {150, 150}} << 0 << QPointF() << QPointF() << QList<QPointF>();
        // A press has to lie left of the right edge, while a pointer already drawing may be
        // clamped onto that edge. The next row shows that the left edge itself is a valid start.
        QTest::newRow("starting on the right edge is outside")
            << int(DrawTool::arrow) << QList<QPointF>{{300, 150}, {150, 150}} << 0 << QPointF() << QPointF() << QList<QPointF>();
        QTest::newRow("starting on the left edge is inside")
            << int(DrawTool::arrow) << QList<QPointF>{{100, 150}, {150, 150}} << 1 << QPointF(100, 150) << QPointF(150, 150)
            << QList<QPointF>();
    }
    void annotationDrag()
    {
        QFETCH(int, tool);
        QFETCH(QList<QPointF>, moves);
        QFETCH(int, annotations);
        QFETCH(QPointF, start);
        QFETCH(QPointF, end);
        QFETCH(QList<QPointF>, points);
        ScreenshotOverlayState s;
        select(s, {100, 100}, {300, 200});
        s.selectTool(tool);
        s.onDragStart(moves.first());
        for (qsizetype i = 1; i < moves.size(); ++i)
            s.onDragMove(moves[i]);
        s.onDragEnd();
        QVERIFY(!s.isDrawing());
        // The working state of a stroke is emptied at the end of the drag, also when the press was
        // outside and nothing was made, so nothing leaks into the next one.
        QVERIFY(!s.drawStart() && !s.drawCurrent() && s.currentPath().isEmpty());
        QCOMPARE(s.selection().value(), (LogicalRect{100, 100, 300, 200})); // never moved by a drag
        QCOMPARE(s.annotationCount(), annotations);
        if (!annotations)
            return;
        const Annotation &a = s.annotations().last();
        QCOMPARE(int(a.tool), tool);
        QCOMPARE(a.color, kPaletteRed);
        QCOMPARE(a.start, start);
        QCOMPARE(a.end, end);
        // Pen and mosaic strokes carry their path. For the other tools the optional is unset,
        // which is not the same as an empty list.
        const bool hasPoints = DrawTool(tool) == DrawTool::pen || DrawTool(tool) == DrawTool::mosaic;
        QCOMPARE(a.points.has_value(), hasPoints);
        if (hasPoints)
            QVERIFY(exactlyEqual(*a.points, points));
    }

    void drawingInProgress()
    {
        ScreenshotOverlayState s;
        select(s, {100, 100}, {300, 200});
        s.selectTool(int(DrawTool::arrow));
        s.onDragStart({120, 120});
        s.onDragMove({400, 190});
        QVERIFY(s.isDrawing());
        QVERIFY(s.toolbarVisible()); // shown while drawing
        // The current point is already clamped during the drag, so a preview and the finished
        // annotation agree.
        QCOMPARE(s.drawCurrent().value(), QPointF(300, 190));
        QCOMPARE(s.currentPath().size(), 1); // arrow keeps no path
    }

    void undoAndClear()
    {
        ScreenshotOverlayState s;
        // Undo is tried without a selection and then with one that has no annotations; neither may
        // fail.
        s._undo(); // nothing to undo: no effect
        select(s, {100, 100}, {300, 200});
        s._undo();
        QCOMPARE(s.annotationCount(), 0);
        s.selectTool(int(DrawTool::rect));
        stroke(s, {{110, 110}, {150, 150}});
        s.selectTool(int(DrawTool::pen));
        stroke(s, {{120, 120}, {160, 160}});
        s.selectTool(int(DrawTool::arrow));
        // Tool and colour are chosen separately, and a stroke takes both as they are when it is
        // drawn. The checks below rely on it: the first stroke stays red although the third is
        // green.
        s.selectColor(QColor::fromRgba(kPaletteGreen));
        stroke(s, {{130, 130}, {170, 170}});
        QCOMPARE(s.annotationCount(), 3);
        // A later tool or colour change leaves drawn annotations as they were.
        QCOMPARE(s.annotations()[0].color, kPaletteRed);
        QCOMPARE(s.annotations()[2].color, kPaletteGreen);

        // Ctrl+Z takes away the newest annotation, the green arrow, which leaves the pen stroke
        // last. Calling _undo() directly then removes that one too.
        QVERIFY(s._handleKeyEvent(Qt::Key_Z, Qt::ControlModifier));
        QCOMPARE(s.annotationCount(), 2);
        QCOMPARE(s.annotations().last().tool, DrawTool::pen);
        s._undo();
        QCOMPARE(s.annotationCount(), 1);
        QCOMPARE(s.annotations().last().tool, DrawTool::rect);

        // The spy is set up just before the key press, so earlier drags cannot add to the count of
        // one expected from clearing.
        QSignalSpy focus(&s, &ScreenshotOverlayState::focusRequested);
        QVERIFY(s._handleKeyEvent(Qt::Key_Delete, Qt::NoModifier));
        QVERIFY(!s.hasSelection());
        QCOMPARE(s.annotationCount(), 0);
        QVERIFY(!s.toolbarVisible());
        // Clearing drops the selection and the annotations but keeps the chosen tool and colour
        // for the next round.
        QCOMPARE(s.tool(), DrawTool::arrow);
        QCOMPARE(s.color(), kPaletteGreen);
        QCOMPARE(focus.count(), 1);

        // A new selection can be dragged after a clear; secondary tap clears too.
        select(s, {10, 10}, {50, 50});
        QVERIFY(s.hasSelection());
        stroke(s, {{20, 20}, {30, 30}});
        s.onSecondaryTap();
        QVERIFY(!s.hasSelection());
        QCOMPARE(s.annotationCount(), 0);
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<bool>("cancels");
        QTest::addColumn<int>("annotationsAfter");
        QTest::addColumn<bool>("selectedAfter");
        // The rows start from one selection with two annotations. "Handled" tells whether the
        // overlay used the key; "cancels" tells whether it asked to be closed.
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << false << true << true << 2 << true;
        // A held key sends repeats, and these must not close the overlay; the repeat is reported
        // as not handled.
        QTest::newRow("Escape repeat ignored") << int(Qt::Key_Escape) << 0 << true << false << false << 2 << true;
        QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << false << true << false << 0 << false;
        QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier) << false << true << false << 1 << true;
        // The check is for Ctrl among the modifiers, not for Ctrl alone.
        QTest::newRow("Ctrl+Shift+Z is still Ctrl+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                                      << false << true << false << 1 << true;
        QTest::newRow("Z alone") << int(Qt::Key_Z) << 0 << false << false << false << 2 << true;
        QTest::newRow("C alone") << int(Qt::Key_C) << 0 << false << false << false << 2 << true;
        QTest::newRow("Enter is handled") << int(Qt::Key_Return) << 0 << false << true << false << 2 << true;
        QTest::newRow("keypad Enter is handled") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << true << false << 2 << true;
        QTest::newRow("Ctrl+C is handled") << int(Qt::Key_C) << int(Qt::ControlModifier) << false << true << false << 2 << true;
        QTest::newRow("other key") << int(Qt::Key_A) << 0 << false << false << false << 2 << true;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, autoRepeat);
        QFETCH(bool, handled);
        QFETCH(bool, cancels);
        QFETCH(int, annotationsAfter);
        QFETCH(bool, selectedAfter);
        // Without a handler on the channel, the copy started by the Enter and Ctrl+C rows has
        // nobody to complete it. A handler left over from another test could close the overlay or
        // write to the real clipboard.
        ombrix::channel::NamedChannels::removeMethodCallHandler(kClipboardChannel);
        ScreenshotOverlayState s;
        s.setCapturedImage(solid(100, 100, W_));
        s.setDisplaySize(QSizeF(100, 100));
        select(s, {10, 10}, {60, 60});
        // The two strokes give every row two annotations, so undoing one (1 left) can be told from
        // clearing (0 left).
        stroke(s, {{20, 20}, {30, 30}});
        stroke(s, {{25, 20}, {35, 30}});
        QSignalSpy cancel(&s, &ScreenshotOverlayState::cancel);
        QCOMPARE(s._handleKeyEvent(key, modifiers, autoRepeat), handled);
        QCOMPARE(cancel.count(), cancels ? 1 : 0);
        QCOMPARE(s.annotationCount(), annotationsAfter);
        QCOMPARE(s.hasSelection(), selectedAfter);
    }

    void enterWithoutSelectionIsHandledAndDoesNothing()
    {
        StdoutCapture out;
        ScreenshotOverlayState s;
        s.setCapturedImage(solid(10, 10, W_));
        QSignalSpy cancel(&s, &ScreenshotOverlayState::cancel);
        QSignalSpy dialog(&s, &ScreenshotOverlayState::saveDialogRequested);
        // The key is reported as handled even when there is nothing to copy, and the same holds
        // for Ctrl+C below.
        QVERIFY(s._handleKeyEvent(Qt::Key_Return, 0));
        QVERIFY(s._handleKeyEvent(Qt::Key_C, Qt::ControlModifier));
        s._downloadImage();
        // Copying answers through the event loop, so the loop has to run for a while before the
        // absence of signals and output means anything.
        QTest::qWait(20);
        QCOMPARE(cancel.count(), 0);
        QCOMPARE(dialog.count(), 0);
        QCOMPARE(out.text(), QString());
    }

    // Pixel export -------------------------------------------------------------------
    void rectangleExport()
    {
        // Selection (2, 1)-(14, 11) of a 16 x 12 white picture at scale 1; a
        // rectangle from (4, 3) to (9, 8) lands at (2, 2)-(7, 7) in the crop.
        ScreenshotOverlayState s;
        s.setCapturedImage(solid(16, 12, W_));
        s.setDisplaySize(QSizeF(16, 12));
        select(s, {2, 1}, {14, 11});
        s.selectTool(int(DrawTool::rect));
        // The order of the corners must not matter. In the crop, the 3 pixel outline around
        // columns 2 and 7 covers 1 to 3 and 6 to 8, which leaves a hole of 2 x 2 at 4 and 5.
        stroke(s, {{9, 8}, {6, 5}, {4, 3}}); // drawn from the far corner
        const QImage got = s._buildSelectedImage();
        const QImage expected = fromAscii({
            "............",
            ".RRRRRRRR...",
            ".RRRRRRRR...",
            ".RRRRRRRR...",
            ".RRR..RRR...",
            ".RRR..RRR...",
            ".RRRRRRRR...",
            ".RRRRRRRR...",
            ".RRRRRRRR...",
            "............",
        }, {{'.', W_}, {'R', R_}});
        QVERIFY2(got == expected, qPrintable(diffText(got, expected)));
    }

    void rectangleExportAtHalfScale()
    {
        // The overlay is twice the picture's size (sx = sy = 0.5): rounding of
        // mapped corners decides the outline; the outline stays 3 pixels.
        ScreenshotOverlayState s;
        s.setCapturedImage(solid(10, 10, W_));
        s.setDisplaySize(QSizeF(20, 20));
        select(s, {0, 0}, {20, 20});
        s.selectTool(int(DrawTool::rect));
        // Halves round upwards. The edges at columns 3 and 8 cover 2 to 4 and 7 to 9, those at
        // rows 3 and 7 cover 2 to 4 and 6 to 8, so the hole is two pixels wide and one high.
        stroke(s, {{5, 5}, {15, 13}}); // (2.5, 2.5)-(7.5, 6.5): rounds to (3, 3)-(8, 7)
        const QImage got = s._buildSelectedImage();
        const QImage expected = fromAscii({
            "..........",
            "..........",
            "..RRRRRRRR",
            "..RRRRRRRR",
            "..RRRRRRRR",
            "..RRR..RRR",
            "..RRRRRRRR",
            "..RRRRRRRR",
            "..RRRRRRRR",
            "..........",
        }, {{'.', W_}, {'R', R_}});
        QVERIFY2(got == expected, qPrintable(diffText(got, expected)));
    }

    void lineIsThreePixelsWithoutAntialiasing()
    {
        QImage i = solid(9, 5, W_);
        // The line also reaches one pixel past its ends: from column 2 to 6 it fills 1 to 7, and
        // rows 1 to 3.
        img::_drawLineOnImage(i, {1.5, 2}, {6.4, 2}, R_); // 1.5 rounds to 2, 6.4 to 6
        const QImage expected = fromAscii({
            ".........",
            ".RRRRRRR.",
            ".RRRRRRR.",
            ".RRRRRRR.",
            ".........",
        }, {{'.', W_}, {'R', R_}});
        QVERIFY2(i == expected, qPrintable(diffText(i, expected)));
        // Only the two colours: no blended edge pixels.
        QImage diag = solid(20, 20, W_);
        // A slanted line is where smoothing would show, so each pixel has to be exactly one of the
        // two colours.
        img::_drawLineOnImage(diag, {2, 3}, {17, 11}, R_);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                QVERIFY(diag.pixel(x, y) == W_ || diag.pixel(x, y) == R_);
    }

    void clampToImageBounds_data()
    {
        QTest::addColumn<QPointF>("p");
        QTest::addColumn<QPointF>("expected");
        QTest::newRow("inside") << QPointF(3.5, 4.25) << QPointF(3.5, 4.25);
        QTest::newRow("negative") << QPointF(-3, -0.1) << QPointF(0, 0);
        // The largest valid coordinate is the size minus one: (9, 7) for this 10 x 8 image.
        // Fractions below that limit are left alone, as rounding is not this function's job.
        QTest::newRow("past the last pixel") << QPointF(10, 7.5) << QPointF(9, 7);
        QTest::newRow("fraction below the last pixel kept") << QPointF(8.9, 6.9) << QPointF(8.9, 6.9);
    }
    void clampToImageBounds()
    {
        QFETCH(QPointF, p);
        QFETCH(QPointF, expected);
        QCOMPARE(img::_clampToImageBounds(p, solid(10, 8, W_)), expected);
    }

    void arrowHeadLeavingTheCropIsPressedOntoItsEdge()
    {
        // Shaft along y = 1 towards the right: the head's ends at y = 9 and y = -7
        // fall outside a 20 x 8 crop and are pressed onto rows 7 and 0.
        QImage got = solid(20, 8, W_);
        // Each end of the head is clamped by itself and keeps its x of 18 - 13.856 = 4.14. The
        // head is bent flatter rather than cut off or left out.
        img::_drawArrowOnImage(got, {2, 1}, {18, 1}, R_);
        QImage expected = solid(20, 8, W_);
        img::_drawLineOnImage(expected, {2, 1}, {18, 1}, R_);
        const double c = 16 * std::cos(M_PI / 6);
        // The expected picture is built from the same line function, so this test is about where
        // the three lines go and not about how a line is drawn.
        img::_drawLineOnImage(expected, {18, 1}, {18 - c, 7}, R_);
        img::_drawLineOnImage(expected, {18, 1}, {18 - c, 0}, R_);
        QVERIFY2(got == expected, qPrintable(diffText(got, expected)));
        QCOMPARE(got.pixel(4, 7), R_); // the lower end reaches the bottom row
        QCOMPARE(got.pixel(4, 0), R_);
        QCOMPARE(got.pixel(19, 7), W_);
    }

    void arrowGrowsWithTheScale()
    {
        // At sx = sy = 2 the export looks like the overlay: the shaft, the head
        // (16 units, 32 pixels) and the stroke (3 units, 6 pixels) all double.
        ScreenshotOverlayState s;
        s.setCapturedImage(solid(200, 100, W_));
        s.setDisplaySize(QSizeF(100, 50));
        select(s, {0, 0}, {100, 50});
        // No tool was chosen, so this relies on the arrow being the state's default.
        stroke(s, {{10, 25}, {60, 25}}); // picture: (20, 50) to (120, 50)
        const QImage got = s._buildSelectedImage();
        // The head is 32 pixels long: 32 * cos 30 = 27.7 back from 120 gives 92, and its ends lie
        // 32 * sin 30 = 16 above and below the shaft, at rows 34 and 66.
        const int headX = int(std::round(120 - 32 * std::cos(M_PI / 6))); // 92
        QCOMPARE(got.pixel(headX, 66), R_);
        QCOMPARE(got.pixel(headX, 34), R_);
        // A point a little further out along the same slant must be white, so a head that has
        // grown too long is noticed.
        QCOMPARE(got.pixel(headX - 4, 70), W_);
        // Six pixels across the shaft: rows 48 to 53.
        for (int y = 44; y <= 57; ++y)
            QVERIFY2((got.pixel(60, y) == R_) == (y >= 48 && y <= 53), qPrintable(QString::number(y)));
        // An even width cannot be centred on a pixel: six pixels reach from 2 before to 3 after.
        // The tip at column 120 therefore ends at 123.
        QCOMPARE(got.pixel(123, 50), R_);
        QCOMPARE(got.pixel(124, 50), W_);
    }

    void pictureFillsTheDisplayAtItsRatio_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSizeF>("box");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QRectF>("placed");
        QTest::newRow("ratio 1") << QSize(1920, 1080) << QSizeF(1920, 1080) << 1.0 << QRectF(0, 0, 1920, 1080);
        // The native picture of a scaled display: one picture pixel per device pixel.
        QTest::newRow("ratio 2") << QSize(1920, 1080) << QSizeF(960, 540) << 2.0 << QRectF(0, 0, 960, 540);
        QTest::newRow("ratio 1.5") << QSize(1920, 1080) << QSizeF(1280, 720) << 1.5 << QRectF(0, 0, 1280, 720);
        // 1366 pixels at 1.5 are 910.67 units in a window of 911: filled, no sliver.
        QTest::newRow("ratio 1.5, rounded window") << QSize(1366, 768) << QSizeF(911, 512) << 1.5
                                                   << QRectF(0, 0, 911, 512);
        // 100 x 50 pixels at ratio 2 are 50 x 25 units. The picture is not enlarged to fill the
        // box; the space left over is shared: (200 - 50) / 2 = 75 and (100 - 25) / 2 = 37.5.
        QTest::newRow("smaller picture centred") << QSize(100, 50) << QSizeF(200, 100) << 2.0
                                                 << QRectF(75, 37.5, 50, 25);
        // A picture larger than the box is reduced in proportion: 400 to 100 is a quarter, so the
        // height becomes 25.
        QTest::newRow("larger picture shrunk") << QSize(400, 100) << QSizeF(100, 100) << 1.0
                                               << QRectF(0, 37.5, 100, 25);
    }
    void pictureFillsTheDisplayAtItsRatio()
    {
        QFETCH(QSize, picture);
        QFETCH(QSizeF, box);
        QFETCH(double, ratio);
        QFETCH(QRectF, placed);
        QCOMPARE(CapturedImageView::placement(picture, box, ratio), placed);
    }

    void pictureRatioFromTheDisplay_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSizeF>("display");
        QTest::addColumn<double>("window");
        QTest::addColumn<double>("ratio");
        // A Wayland output at 1.5 that Qt 6.4 draws at 2: the picture's own 1.5 counts.
        QTest::newRow("1.5 output in a window at 2") << QSize(1920, 1080) << QSizeF(1280, 720) << 2.0 << 1.5;
        // 1600 / 1280 and 900 / 720 both give 1.25. As the two axes agree, the picture's own ratio
        // wins over the window's 2.
        QTest::newRow("1.25 output in a window at 2") << QSize(1600, 900) << QSizeF(1280, 720) << 2.0 << 1.25;
        QTest::newRow("X11 at 1.5, rounded units") << QSize(1366, 768) << QSizeF(910.6666, 512) << 1.5 << 1366 / 910.6666;
        QTest::newRow("same as the window") << QSize(2560, 1440) << QSizeF(1280, 720) << 2.0 << 2.0;
        QTest::newRow("no display size: the window's") << QSize(1920, 1080) << QSizeF() << 2.0 << 2.0;
        // Here the axes disagree: 400 / 100 is 4 but 100 / 100 is 1. No single ratio fits, so the
        // window's is used.
        QTest::newRow("other shape: the window's") << QSize(400, 100) << QSizeF(100, 100) << 1.0 << 1.0;
    }
    void pictureRatioFromTheDisplay()
    {
        QFETCH(QSize, picture);
        QFETCH(QSizeF, display);
        QFETCH(double, window);
        QFETCH(double, ratio);
        // The ratio comes from a division, hence the fuzzy comparison. The check after it leaves
        // out the rows without a display size and with another shape, as those pictures cannot be
        // expected to fill the display.
        QVERIFY(qFuzzyCompare(CapturedImageView::pictureRatio(picture, display, window), ratio));
        // And such a picture fills its display.
        if (ratio != window || display == QSizeF(1280, 720))
            QCOMPARE(CapturedImageView::placement(picture, display, ratio).size(), display);
    }

    void strokeWidthFollowsTheScale_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("width");
        QTest::newRow("1") << 1.0 << 3;
        // The width is 3 times the scale, rounded, but not less than 3. Here 1.5 is raised to 3;
        // at 1.25 the result is 3.75, so 4, and at 1.5 it is 4.5, so 5.
        QTest::newRow("below 1 stays 3") << 0.5 << 3;
        QTest::newRow("1.25") << 1.25 << 4;
        QTest::newRow("1.5") << 1.5 << 5;
        QTest::newRow("2") << 2.0 << 6;
    }
    void strokeWidthFollowsTheScale()
    {
        QFETCH(double, scale);
        QFETCH(int, width);
        QCOMPARE(img::strokeWidthFor(scale), width);
        // A horizontal line that wide, and a rectangle outline as wide.
        QImage line = solid(30, 20, W_);
        img::_drawLineOnImage(line, {5, 10}, {25, 10}, R_, scale);
        // Counts the coloured pixels down one column through the middle of the line, away from its
        // ends.
        int rows = 0;
        for (int y = 0; y < 20; ++y)
            rows += line.pixel(15, y) == R_;
        QCOMPARE(rows, width);
        QImage box = solid(40, 40, W_);
        img::_drawRectOnImage(box, {10, 10}, {30, 30}, R_, scale);
        int cols = 0;
        for (int x = 0; x < 40; ++x)
            cols += box.pixel(x, 20) == R_;
        // Row 20 runs through the middle of the box and crosses its left and its right edge, so it
        // meets the stroke twice.
        QCOMPARE(cols, 2 * width);
    }

    void mosaicCoversWhatTheOverlayCovered()
    {
        // At ratio 2 a mosaic point hides 28 units on screen, 56 pixels in the
        // export: a detail 20 pixels from the point must be gone.
        QImage picture = solid(200, 200, W_);
        // A pattern of single black and white pixels makes any spot that was not averaged stand
        // out: two neighbours are equal only where the mosaic has been.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if ((x + y) % 2)
                    picture.setPixel(x, y, qRgb(0, 0, 0));
        ScreenshotOverlayState s;
        s.setCapturedImage(picture);
        s.setDisplaySize(QSizeF(100, 100));
        select(s, {0, 0}, {100, 100});
        s.selectTool(int(DrawTool::mosaic));
        // One press is enough for a mosaic point. The unit point (50, 50) is picture point (100,
        // 100), and the largest offset tested, 26, lies just within the half width of 28.
        stroke(s, {{50, 50}});
        const QImage got = s._buildSelectedImage();
        // The checkerboard is averaged away (no black-white pairs) within the square.
        for (int d : {0, 10, 20, 26})
            QVERIFY2(got.pixel(100 + d, 100) == got.pixel(101 + d, 100), qPrintable(QString::number(d)));
        QVERIFY(got.pixel(150, 100) != got.pixel(151, 100)); // well outside: untouched
    }

    void onePointPenExportsNothing()
    {
        ScreenshotOverlayState s;
        s.setCapturedImage(solid(20, 20, W_));
        s.setDisplaySize(QSizeF(20, 20));
        select(s, {0, 0}, {20, 20});
        s.selectTool(int(DrawTool::pen));
        stroke(s, {{5, 5}});
        // The annotation is kept, so undo has something to remove, but a pen stroke needs two
        // points before there is a line to draw.
        QCOMPARE(s.annotationCount(), 1);
        QCOMPARE(s._buildSelectedImage(), solid(20, 20, W_));
    }

    void laterAnnotationsDrawOverEarlier()
    {
        ScreenshotOverlayState s;
        s.setCapturedImage(solid(20, 20, W_));
        s.setDisplaySize(QSizeF(20, 20));
        select(s, {0, 0}, {20, 20});
        s.selectTool(int(DrawTool::pen));
        stroke(s, {{2, 10}, {18, 10}});
        s.selectColor(QColor::fromRgba(kPaletteYellow));
        stroke(s, {{10, 2}, {10, 18}});
        const QImage got = s._buildSelectedImage();
        // The strokes cross at (10, 10), where the later yellow must win. At (4, 10) there is just
        // the red one.
        QCOMPARE(got.pixel(10, 10), kPaletteYellow);
        QCOMPARE(got.pixel(4, 10), kPaletteRed);
    }

    void noCaptureNoExport()
    {
        ScreenshotOverlayState s;
        select(s, {0, 0}, {20, 20});
        QVERIFY(s._buildSelectedImage().isNull());
        // With no pixels and no path the export is null and its bytes are empty. A path to a file
        // that cannot be read, set below, has to end the same way.
        QVERIFY(s._buildSelectedImageBytes().isEmpty());
        s.setImagePath(QStringLiteral("/nonexistent/ombrix_gdi_1.png"));
        QVERIFY(s._buildSelectedImage().isNull());
    }

    void decodesFromTheFileWhenNoPixelsWereHandedOver()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ombrix_gdi_1.png"));
        QImage picture = solid(30, 20, 0xFF102030);
        picture.setPixel(5, 6, 0xFFABCDEF);
        QVERIFY(picture.save(path));
        ScreenshotOverlayState s;
        s.setImagePath(path);
        s.setDisplaySize(QSizeF(30, 20));
        // The selection starts at the marked pixel, so the mark must come out as the first pixel
        // of a 5 x 4 crop.
        select(s, {5, 6}, {10, 10});
        const QImage got = s._buildSelectedImage();
        QCOMPARE(got.size(), QSize(5, 4));
        QCOMPARE(got.pixel(0, 0), 0xFFABCDEFu);
        // Decoded once: removing the file does not change later exports.
        QVERIFY(QFile::remove(path));
        QCOMPARE(s._buildSelectedImage(), got);
    }

    void exportDoesNotChangeTheCapture()
    {
        // QImage shares its pixels between copies until one is written to. Drawing on the export
        // without a copy of its own would show up in this image as well.
        const QImage capture = solid(20, 20, W_);
        ScreenshotOverlayState s;
        s.setCapturedImage(capture);
        s.setDisplaySize(QSizeF(20, 20));
        select(s, {0, 0}, {20, 20});
        stroke(s, {{2, 2}, {18, 18}});
        QVERIFY(s._buildSelectedImage() != capture);
        // Two exports in a row must match, so the strokes are not burnt into the stored picture by
        // the first one.
        QCOMPARE(s._buildSelectedImage(), s._buildSelectedImage());
        QCOMPARE(capture, solid(20, 20, W_));
    }

    // Mosaic ----------------------------------------------------------------------------
    void pixelationFallback()
    {
        // Red = 10x + y: each 8 x 8 block's mean red is exact from its corner.
        QImage i(16, 16, QImage::Format_ARGB32);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                i.setPixel(x, y, qRgba(10 * x + y, 2 * y, 50, 255));
        // The square reaches 14 to every side, so it would start at -6 and is cut to (0, 0). The
        // cut comes before the division into blocks, which puts them at 0 and 8.
        img::_applyMosaicAt(i, {7.5, 7.5}); // rounds to (8, 8): blocks from (0, 0)
        auto block = [&](int bx, int by) { return i.pixel(bx, by); };
        // Mean of 10x + y over 8 x 8: 10 * 3.5 + 3.5 = 38.5, truncated to 38.
        QCOMPARE(block(0, 0), qRgba(38, 7, 50, 255));
        // The right block has x from 8 to 15, mean 11.5: 10 * 11.5 + 3.5 = 118.5, cut to 118. The
        // lower block gets green 2 * 11.5 = 23.
        QCOMPARE(block(8, 0), qRgba(118, 7, 50, 255));
        QCOMPARE(block(0, 8), qRgba(46, 23, 50, 255));
        QCOMPARE(block(8, 8), qRgba(126, 23, 50, 255));
        // Each pixel must equal the corner of its block, so a block is one flat colour with
        // nothing of its contents left.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                QCOMPARE(i.pixel(x, y), block(x / 8 * 8, y / 8 * 8));
    }

    void pixelationBlocksFromTheClampedCorner()
    {
        // A point in the open: 29 x 29 from (6, 6) as blocks 8, 8, 8 and 5 wide.
        QImage i(40, 40, QImage::Format_ARGB32);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                i.setPixel(x, y, qRgba(x * 6, y * 6, 0, 255));
        const QImage before = i;
        img::_applyMosaicAt(i, {20, 20});
        // The four points lie one pixel outside the square of 6 to 34 on each side and must be
        // untouched.
        QCOMPARE(i.pixel(5, 20), before.pixel(5, 20));
        QCOMPARE(i.pixel(35, 20), before.pixel(35, 20));
        QCOMPARE(i.pixel(20, 5), before.pixel(20, 5));
        QCOMPARE(i.pixel(20, 35), before.pixel(20, 35));
        // The last block covers columns 30 to 34: mean x 32 -> red 192.
        QCOMPARE(qRed(i.pixel(30, 6)), 192);
        QCOMPARE(qRed(i.pixel(34, 34)), 192);
        QCOMPARE(qRed(i.pixel(6, 6)), 57); // mean x 9.5 -> 57
        QCOMPARE(qRed(i.pixel(13, 6)), 57);
        QCOMPARE(qRed(i.pixel(14, 6)), 105); // next block: mean x 17.5
    }

    void pixelationOfTransparentBlockChangesNothing()
    {
        QImage i(8, 8, QImage::Format_ARGB32);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                i.setPixel(x, y, qRgba(x * 30, y * 30, 7, 0));
        // With alpha 0 throughout there is no visible colour to average. The block has to keep its
        // pixels, colour values included, and not turn black.
        const QImage before = i;
        img::_applyMosaicAt(i, {0, 0});
        QCOMPARE(i, before);
    }

    void tileStamp()
    {
        // A 2 x 2 tile, red opaque on the left and transparent on the right,
        // resized to 28 x 28 and stamped at 70 % over an even grey.
        QImage tile(2, 2, QImage::Format_ARGB32);
        tile.setPixel(0, 0, 0xFFFF0000);
        tile.setPixel(0, 1, 0xFFFF0000);
        tile.setPixel(1, 0, 0x00000000);
        tile.setPixel(1, 1, 0x00000000);
        QImage i = solid(40, 40, qRgba(100, 100, 100, 255));
        // Doubling this tile by nearest neighbour gives 14 red and 14 transparent columns. The
        // stamp starts at 20 - 14 = 6, so red covers 6 to 19 and ends at row 33. The pixelation
        // underneath leaves an even grey as it is.
        img::_drawMosaicPathOnImage(i, {{20, 20}}, tile);
        // Green and blue are 0 in the tile, so 30 % of the 100 below remains: 30.
        const QRgb blended = qRgba(209, 30, 30, 255); // 100 * 0.3 + 255 * 0.7 = 208.5 -> 209
        const QRgb grey = qRgba(100, 100, 100, 255);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                const bool stamped = y >= 6 && y <= 33 && x >= 6 && x <= 19;
                QVERIFY2(i.pixel(x, y) == (stamped ? blended : grey), qPrintable(QStringLiteral("(%1,%2)").arg(x).arg(y)));
            }
        }
    }

    void tileStampAtTheEdgeKeepsInside()
    {
        QImage tile = solid(28, 28, 0xFF000000);
        QImage i = solid(10, 10, qRgba(200, 200, 200, 128));
        // The stamp starts at (-17, -13), and its lower right part still covers the whole image.
        // Blending gives 200 * 0.3 = 60, while the picture's own alpha of 128 stays.
        img::_stampMosaicTileOnImage(i, tile, {-3.4, 0.5}); // rounds to (-3, 1)
        QCOMPARE(i.pixel(0, 0), qRgba(60, 60, 60, 128)); // alpha kept
        QCOMPARE(i.pixel(9, 9), qRgba(60, 60, 60, 128));
        QImage far = solid(10, 10, W_);
        // A stamp that misses the image entirely is a valid call without effect.
        img::_stampMosaicTileOnImage(far, tile, {100, 100});
        QCOMPARE(far, solid(10, 10, W_));
    }

    void tileResizedByNearestNeighbour()
    {
        QImage tile(3, 1, QImage::Format_ARGB32);
        tile.setPixel(0, 0, 0xFF0000FF);
        tile.setPixel(1, 0, 0xFF00FF00);
        tile.setPixel(2, 0, 0xFFFF0000);
        // The source colours must come through unmixed, and the single source row fills the full
        // height of 28.
        const QImage r = img::resizeTileNearest(tile);
        QCOMPARE(r.size(), QSize(28, 28));
        // column c takes source c * 3 / 28: 0..9 -> 0, 10..18 -> 1, 19..27 -> 2
        QCOMPARE(r.pixel(9, 27), 0xFF0000FFu);
        QCOMPARE(r.pixel(10, 0), 0xFF00FF00u);
        QCOMPARE(r.pixel(18, 5), 0xFF00FF00u);
        QCOMPARE(r.pixel(19, 5), 0xFFFF0000u);
    }

    void mosaicHidesWhatIsUnder_data()
    {
        QTest::addColumn<bool>("withTile");
        QTest::newRow("pixelation") << false;
        QTest::newRow("tile") << true;
    }
    void mosaicHidesWhatIsUnder()
    {
        // Two pictures that differ only inside one 8 x 8 block, with the same
        // block average, must export the same pixels under a mosaic stroke.
        QFETCH(bool, withTile);
        // The changed block starts at 6 because the first stroke point is at 20 and its square
        // begins 14 before that. The block is thus exactly one of the mosaic's 8 x 8 blocks.
        QImage a(60, 40, QImage::Format_ARGB32);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                a.setPixel(x, y, (x >= 6 && x < 14 && y >= 6 && y < 14) ? qRgba(100, 100, 100, 255)
                                                                         : qRgba(x * 4, y * 6, 90, 255));
        QImage b = a;
        for (int y = 6; y < 14; ++y)
            for (int x = 6; x < 14; ++x)
                b.setPixel(x, y, ((x + y) % 2) ? qRgba(60, 90, 140, 255) : qRgba(140, 110, 60, 255));
        QImage tile(28, 28, QImage::Format_ARGB32);
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 28; ++x)
                tile.setPixel(x, y, qRgba(x * 9, y * 9, 128, 255));
        const QImage tileOrNone = withTile ? tile : QImage();

        auto exportOf = [&](const QImage &picture) {
            ScreenshotOverlayState s;
            s.setCapturedImage(picture);
            s.setDisplaySize(QSizeF(60, 40));
            select(s, {0, 0}, {60, 40});
            s.selectTool(int(DrawTool::mosaic));
            stroke(s, {{20, 20}, {25, 22}, {30, 20}, {44, 21}});
            QImage out(picture.size(), QImage::Format_ARGB32);
            out = s._buildSelectedImage();
            return out;
        };
        // With the tile, the state gets it the way the overlay does: loaded.
        QTemporaryDir dir;
        auto exportWithTile = [&](const QImage &picture) {
            if (!withTile)
                return exportOf(picture);
            const QString path = dir.filePath(QStringLiteral("tile.png"));
            tile.save(path);
            ScreenshotOverlayState s;
            s.setMosaicTilePath(path);
            // Loading the tile finishes later through the event loop. Exporting before
            // mosaicTileLoaded() is true would test the variant without a tile; a timeout returns
            // a null image, which the check below reports.
            s._start();
            if (!QTest::qWaitFor([&] { return s.mosaicTileLoaded(); }, 2000))
                return QImage();
            s.setCapturedImage(picture);
            s.setDisplaySize(QSizeF(60, 40));
            select(s, {0, 0}, {60, 40});
            s.selectTool(int(DrawTool::mosaic));
            stroke(s, {{20, 20}, {25, 22}, {30, 20}, {44, 21}});
            return s._buildSelectedImage();
        };
        // Loading the tile writes diagnostic lines, which are kept out of the test's own output
        // until restore().
        StdoutCapture quiet;
        const QImage ea = exportWithTile(a), eb = exportWithTile(b);
        quiet.restore();
        QVERIFY(!ea.isNull());
        QVERIFY2(ea == eb, qPrintable(diffText(eb, ea)));
        QVERIFY(ea != a); // the stroke did draw

        // The fixture is meaningful: a stamp alone would let the difference through.
        if (withTile) {
            // The stamp lets 30 % of the picture show through, so on its own it leaves the two
            // pictures different. It is the pixelation beneath that hides the contents.
            QImage sa = a, sb = b;
            const QImage t = img::resizeTileNearest(tileOrNone);
            img::_stampMosaicTileOnImage(sa, t, {20, 20});
            img::_stampMosaicTileOnImage(sb, t, {20, 20});
            QVERIFY(sa != sb);
        }
    }

    void tileStampKeepsItsLookOverEarlierStamps()
    {
        // Stamps go over the pixelated stroke: a second point's pixelation does
        // not blur the first stamp where the two overlap.
        QImage tile(28, 28, QImage::Format_ARGB32);
        // Cells of 4 x 4 alternate between transparent and black, beginning with a transparent one
        // in the corner.
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 28; ++x)
                tile.setPixel(x, y, (x / 4 + y / 4) % 2 ? 0xFF000000 : 0x00000000);
        QImage i = solid(80, 40, qRgba(100, 100, 100, 255));
        // The stamps start at columns 6 and 18 and overlap from 18 to 33. All points have to be
        // pixelated before the first stamp is laid down, or the second point would blur it.
        img::_drawMosaicPathOnImage(i, {{20, 20}, {32, 20}}, tile);
        QCOMPARE(i.pixel(6, 6), qRgba(100, 100, 100, 255)); // transparent cell
        QCOMPARE(i.pixel(10, 6), qRgba(30, 30, 30, 255));   // opaque black cell at 70 %
        // Where the second stamp's square overlaps the first but is transparent,
        // the first stamp's cells are still crisp, not averaged into blocks.
        QCOMPARE(i.pixel(18, 6), qRgba(30, 30, 30, 255));
        QCOMPARE(i.pixel(21, 9), qRgba(30, 30, 30, 255));
    }

    // Painter ------------------------------------------------------------------------------
    void painterDimsAndClips()
    {
        QImage frame(100, 80, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        PainterInputs in;
        {
            // The inner scope ends the painter before the frame is read, so the drawing is
            // complete by then.
            QPainter p(&frame);
            ScreenshotPainter::paintFrame(p, QSizeF(100, 80), in);
        }
        // 0.45 * 255 = 114.75, rounded to 115.
        QCOMPARE(qAlpha(frame.pixel(0, 0)), 115);   // 45 % black everywhere
        QCOMPARE(qAlpha(frame.pixel(99, 79)), 115);

        frame.fill(Qt::transparent);
        // The selection is a hole in the dimming: pixels inside it stay fully transparent, so the
        // picture beneath the painter can be seen.
        in.selection = LogicalRect{20, 20, 60, 50};
        Annotation a;
        a.tool = DrawTool::pen;
        a.points = QList<QPointF>{{30, 35}, {90, 35}}; // runs out of the selection
        in.annotations = {a};
        {
            QPainter p(&frame);
            ScreenshotPainter::paintFrame(p, QSizeF(100, 80), in);
        }
        QCOMPARE(qAlpha(frame.pixel(10, 10)), 115);
        QCOMPARE(frame.pixel(40, 25), 0u);                 // inside: clear
        // The border straddles the edge and may be smoothed, so a lower bound on its brightness is
        // checked and not an exact white.
        QVERIFY(qRed(frame.pixel(20, 30)) >= 180);         // white border on the edge
        QVERIFY(qRed(frame.pixel(60, 30)) >= 180);
        QCOMPARE(frame.pixel(22, 30), 0u);
        QCOMPARE(frame.pixel(45, 35), kPaletteRed);        // the stroke inside
        // Column 75 lies on the pen's path but beyond the selection's right edge at 60. Red there
        // would mean that annotations are drawn without clipping.
        QCOMPARE(qAlpha(frame.pixel(75, 35)), 115);        // cut at the edge: only dimming
        QCOMPARE(qRed(frame.pixel(75, 35)), 0);
    }

    void painterMosaicPreview_data()
    {
        QTest::addColumn<bool>("withTile");
        QTest::newRow("fallback grid") << false;
        QTest::newRow("tile") << true;
    }
    void painterMosaicPreview()
    {
        QFETCH(bool, withTile);
        QImage frame(100, 60, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        PainterInputs in;
        in.selection = LogicalRect{0, 0, 100, 60};
        in.currentTool = DrawTool::mosaic;
        in.currentPath = {{20, 30}, {25, 30}, {30, 30}}; // moved 10 < 11.5: first and last only
        // The stroke is still in progress: it is passed as the current path with its start and
        // current point, not as an annotation. The preview must look like a mosaic before the
        // pointer is released.
        in.drawStart = in.currentPath.first();
        in.drawCurrent = in.currentPath.last();
        if (withTile) {
            in.mosaicTile = QImage(8, 8, QImage::Format_ARGB32_Premultiplied);
            in.mosaicTile.fill(0xFF0000FF);
        }
        {
            QPainter p(&frame);
            ScreenshotPainter::paintFrame(p, QSizeF(100, 60), in);
        }
        // Without a tile the preview is a grid of dark cells, 6 wide with gaps of 1; 0.22 * 255 is
        // 56.
        if (!withTile) {
            // Square around (20, 30) from (6, 16): dark cells at 6..12, gaps at 12..13.
            QCOMPARE(qAlpha(frame.pixel(7, 17)), 56);  // 22 % black
            QCOMPARE(qAlpha(frame.pixel(12, 17)), 0);  // the 1-unit gap
            QCOMPARE(qAlpha(frame.pixel(43, 30)), 0);  // past the last square (16..44)
            QCOMPARE(qAlpha(frame.pixel(42, 30)), 56);
        } else {
            auto near = [](int v, int want) { return std::abs(v - want) <= 1; };
            QVERIFY(near(qBlue(frame.pixel(10, 30)), 179)); // 70 % of the opaque blue tile
            QVERIFY(near(qAlpha(frame.pixel(10, 30)), 179));
            QVERIFY(near(qBlue(frame.pixel(40, 30)), 179)); // the last point's square
            // The squares span 6 to 34 and 16 to 44, so column 20 is covered twice: 179 + 0.3 *
            // 179 = 232. Column 10 is covered once, by the first square.
            QVERIFY(near(qBlue(frame.pixel(20, 30)), 232)); // overlapping squares drawn over each other
            QCOMPARE(qAlpha(frame.pixel(50, 30)), 0);
        }
    }

    // Clipboard channel and save --------------------------------------------------------------
    void copySendsPixelsAndPng()
    {
        QVariantMap received;
        QString method;
        // The handler refers to local variables, so it has to be removed before this function
        // ends. Later calls would otherwise write through dangling references.
        ombrix::channel::NamedChannels::setMethodCallHandler(kClipboardChannel, [&](const QString &m, const QVariant &args) {
            method = m;
            received = args.toMap();
            return QVariant();
        });
        QImage picture(40, 30, QImage::Format_ARGB32);
        // Each channel follows its own formula, so swapped channels, swapped axes or a lost alpha
        // would show in the comparisons below.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                picture.setPixel(x, y, qRgba(x * 6, y * 8, (x * y) % 256, 255 - x));
        ScreenshotOverlayState s;
        s.setCapturedImage(picture);
        s.setDisplaySize(QSizeF(40, 30));
        select(s, {3, 4}, {33, 24});
        stroke(s, {{5, 6}, {20, 20}});
        QSignalSpy cancel(&s, &ScreenshotOverlayState::cancel);
        StdoutCapture out;
        QVERIFY(s._handleKeyEvent(Qt::Key_Return, 0));
        // The overlay may close only after the copy has succeeded, and the answer comes through
        // the event loop. An immediate cancel would close it even if the copy then failed.
        QCOMPARE(cancel.count(), 0); // not before the channel answers
        QVERIFY(cancel.wait(2000));
        QCOMPARE(out.text(), QStringLiteral("操作：已复制选区图片到系统剪贴板\n"));
        out.restore();
        ombrix::channel::NamedChannels::removeMethodCallHandler(kClipboardChannel);

        QCOMPARE(method, QStringLiteral("copyImageToClipboard"));
        QCOMPARE(received.value("width").toInt(), 30);
        QCOMPARE(received.value("height").toInt(), 20);
        const QByteArray bytes = received.value("bytes").toByteArray();
        // 4 bytes per pixel and no padding at the row ends: 30 * 20 * 4 = 2400.
        QCOMPARE(bytes.size(), 30 * 20 * 4);
        const QImage exported = s._buildSelectedImage();
        // bytes: blue, green, red, alpha per pixel, rows top to bottom
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) {
                const char *p = bytes.constData() + (y * 30 + x) * 4;
                const QRgb c = exported.pixel(x, y);
                QVERIFY(quint8(p[0]) == qBlue(c) && quint8(p[1]) == qGreen(c) && quint8(p[2]) == qRed(c) && quint8(p[3]) == qAlpha(c));
            }
        // The PNG has to carry the same pixels as the raw bytes, alpha included, since a receiver
        // may pick either form.
        const QImage fromPng = QImage::fromData(received.value("pngBytes").toByteArray(), "PNG").convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(fromPng == exported, qPrintable(diffText(fromPng, exported)));
        // The first exported pixel is picture point (3, 4). The arrow starts at (2, 2) in the crop
        // and its stroke reaches back to 1, so this pixel is still the original.
        QCOMPARE(exported.pixel(0, 0), picture.pixel(3, 4));
    }

    void copyFailuresKeepTheOverlay_data()
    {
        QTest::addColumn<bool>("registerHandler");
        QTest::addColumn<QString>("expectedLine");
        QTest::newRow("nobody answers the channel") << false
            << QStringLiteral("复制图片到剪贴板失败: MissingPluginException(No implementation found for method copyImageToClipboard on channel ombrix/clipboard)\n");
        // What a handler throws arrives at the caller as an error text that holds the exception's
        // message; it does not fly through the channel call.
        QTest::newRow("host throws") << true << QStringLiteral("复制图片到剪贴板失败: PlatformException(error, clipboard busy)\n");
    }
    void copyFailuresKeepTheOverlay()
    {
        QFETCH(bool, registerHandler);
        QFETCH(QString, expectedLine);
        // Handlers are registered for the whole process, so the row without one has to remove
        // whatever an earlier test left.
        ombrix::channel::NamedChannels::removeMethodCallHandler(kClipboardChannel);
        if (registerHandler)
            ombrix::channel::NamedChannels::setMethodCallHandler(kClipboardChannel, [](const QString &, const QVariant &) -> QVariant {
                throw std::runtime_error("clipboard busy");
            });
        ScreenshotOverlayState s;
        s.setCapturedImage(solid(20, 20, W_));
        s.setDisplaySize(QSizeF(20, 20));
        select(s, {2, 2}, {12, 12});
        stroke(s, {{3, 3}, {8, 8}});
        QSignalSpy cancel(&s, &ScreenshotOverlayState::cancel);
        StdoutCapture out;
        s._copyToClipboard();
        // The failure is reported later through the event loop, so the output is polled. The whole
        // text is compared, which also shows that there is no second line.
        QTRY_COMPARE_WITH_TIMEOUT(out.text(), expectedLine, 2000);
        out.restore();
        ombrix::channel::NamedChannels::removeMethodCallHandler(kClipboardChannel);
        // After a failure the overlay stays open with its selection and drawing, so the user can
        // try again or save instead.
        QCOMPARE(cancel.count(), 0);
        QVERIFY(s.hasSelection());
        QCOMPARE(s.annotationCount(), 1);
    }

    void hostClipboardHandler()
    {
        ombrix::screenshot::registerHostChannels();
        QImage image(3, 2, QImage::Format_ARGB32);
        image.fill(0xFF336699);
        image.setPixel(2, 1, 0xFFFF0000);
        // The map has the keys that copySendsPixelsAndPng() receives from the overlay, so the two
        // tests cover both ends of one channel.
        QVariantMap map{{"width", 3}, {"height", 2}, {"bytes", img::bgraBytes(image)}, {"pngBytes", img::encodePng(image, 6)}};
        bool ok = false;
        QString error;
        ombrix::channel::NamedChannels::invokeMethod(kClipboardChannel, kCopyImageMethod, map, this,
            [&](const QVariant &) { ok = true; }, [&](const QString &e) { error = e; });
        // Waits for either answer, so an unexpected error ends the wait at once and is shown by
        // the next check.
        QTRY_VERIFY_WITH_TIMEOUT(ok || !error.isEmpty(), 2000);
        QVERIFY2(ok, qPrintable(error));
        const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
        QVERIFY(mime);
        // The PNG is handed on byte for byte, and the image is offered beside it for programs that
        // ask for a bitmap.
        QCOMPARE(mime->data("image/png"), map.value("pngBytes").toByteArray());
        QCOMPARE(qvariant_cast<QImage>(mime->imageData()).convertToFormat(QImage::Format_ARGB32), image);

        // Wrong sizes and unknown methods fail rather than put garbage on the clipboard.
        map["width"] = 4;
        error.clear();
        // The byte array still holds 3 * 2 * 4 = 24 bytes, but a width of 4 needs 32. Reading on
        // regardless would run past its end.
        ombrix::channel::NamedChannels::invokeMethod(kClipboardChannel, kCopyImageMethod, map, this,
            [&](const QVariant &) { ok = true; }, [&](const QString &e) { error = e; });
        QTRY_VERIFY_WITH_TIMEOUT(!error.isEmpty(), 2000);
        QVERIFY(error.contains("badArguments"));
        error.clear();
        ombrix::channel::NamedChannels::invokeMethod(kClipboardChannel, QStringLiteral("pasteImage"), QVariant(), this,
            nullptr, [&](const QString &e) { error = e; });
        QTRY_VERIFY_WITH_TIMEOUT(!error.isEmpty(), 2000);
        QVERIFY(error.contains("No implementation found for method pasteImage"));
        ombrix::channel::NamedChannels::removeMethodCallHandler(kClipboardChannel);
    }

    void channelCallOutlivedByCallerIsDropped()
    {
        bool called = false;
        ombrix::channel::NamedChannels::setMethodCallHandler("test/echo", [&](const QString &, const QVariant &v) {
            called = true;
            return v;
        });
        bool answered = false;
        {
            // The context object dies at the end of this scope, before the event loop runs. The
            // call is then dropped as a whole: neither the handler nor a callback may run, since
            // callbacks often refer to the caller's members.
            QObject context;
            ombrix::channel::NamedChannels::invokeMethod("test/echo", "m", 1, &context,
                [&](const QVariant &) { answered = true; }, [&](const QString &) { answered = true; });
        }
        // Gives a call that was wrongly kept the chance to run; without the wait both flags would
        // be false in any case.
        QTest::qWait(20);
        QVERIFY(!called);
        QVERIFY(!answered);
        ombrix::channel::NamedChannels::removeMethodCallHandler("test/echo");
    }

    void saveWritesPng_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("with .png") << QStringLiteral("shot.png");
        QTest::newRow("without extension, PNG all the same") << QStringLiteral("shot");
        QTest::newRow("replaces an existing file") << QStringLiteral("existing.png");
    }
    void saveWritesPng()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // The existing file is written and closed first, so the save has to replace it rather than
        // fail or append.
        if (name.startsWith("existing")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old contents that are longer than nothing");
        }
        ScreenshotOverlayState s;
        s.setCapturedImage(solid(50, 40, 0xFF204060));
        s.setDisplaySize(QSizeF(50, 40));
        select(s, {10, 10}, {30, 25});
        QSignalSpy dialog(&s, &ScreenshotOverlayState::saveDialogRequested);
        QSignalSpy cancel(&s, &ScreenshotOverlayState::cancel);
        // This call just asks for the dialog and suggests a name. The file is written later, when
        // saveChosen() brings the location.
        s._downloadImage();
        QCOMPARE(dialog.count(), 1);
        QVERIFY(QRegularExpression("^ombrix_capture_\\d{13}\\.png$").match(dialog.first().first().toString()).hasMatch());
        StdoutCapture out;
        s.saveChosen(QUrl::fromLocalFile(path));
        QCOMPARE(out.text(), QStringLiteral("操作：已保存到 ") + path + "\n");
        out.restore();
        // A finished save closes the overlay through the same signal that Escape uses.
        QCOMPARE(cancel.count(), 1);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        // The content must be PNG whatever the name says; the row without an extension would fail
        // if the format were taken from the file name.
        QVERIFY(data.startsWith("\x89PNG"));
        const QImage back = QImage::fromData(data).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(back, solid(20, 15, 0xFF204060));
    }

    void saveCancelledOrFailedKeepsTheOverlay()
    {
        QTemporaryDir dir;
        ScreenshotOverlayState s;
        s.setCapturedImage(solid(50, 40, W_));
        s.setDisplaySize(QSizeF(50, 40));
        select(s, {10, 10}, {30, 25});
        stroke(s, {{12, 12}, {20, 20}});
        QSignalSpy cancel(&s, &ScreenshotOverlayState::cancel);
        StdoutCapture out;
        s._downloadImage();
        // An empty URL stands for a dialog closed without a choice: no file, no message, and the
        // overlay stays as it was.
        s.saveChosen(QUrl()); // dialog cancelled
        QCOMPARE(out.text(), QString());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 0);

        s._downloadImage();
        // The folder does not exist, so the file cannot be created. The error has to be reported,
        // and the overlay must survive it like a failed copy.
        const QString bad = dir.filePath("missing-folder/shot.png");
        s.saveChosen(QUrl::fromLocalFile(bad));
        QVERIFY2(out.text().startsWith(QStringLiteral("下载保存失败: ")), qPrintable(out.text()));
        // The line is the prefix and the error's text, nothing appended.
        QVERIFY2(!out.text().trimmed().endsWith(QStringLiteral("(") + bad + QStringLiteral(")")), qPrintable(out.text()));
        out.restore();
        QCOMPARE(cancel.count(), 0);
        QVERIFY(s.hasSelection());
        QCOMPARE(s.annotationCount(), 1);
    }

    void mosaicTileLoading_data()
    {
        QTest::addColumn<QByteArray>("contents"); // empty: no file
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("log");
        QImage tile(12, 10, QImage::Format_ARGB32);
        tile.fill(0x80FF0000);
        // The PNG is encoded in memory so that its length can go into the expected log line; the
        // length depends on the encoder and cannot be written down as a constant.
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        tile.save(&buf, "PNG");
        QTest::newRow("loads") << png << true
            << QStringLiteral("MOSAIC TILE load function started\nMOSAIC TILE bytes: %1\nMOSAIC TILE export size: 12 x 10\n"
                              "MOSAIC TILE ui size: 12 x 10\nMOSAIC TILE loaded successfully\n").arg(png.size());
        // The file can be read, so its 9 bytes are logged before decoding fails. In the next row
        // the reading itself fails, and no byte count appears.
        QTest::newRow("not an image") << QByteArray("not a png") << false
            << QStringLiteral("MOSAIC TILE load function started\nMOSAIC TILE bytes: 9\nMOSAIC TILE decodeImage failed\n");
        QTest::newRow("missing") << QByteArray() << false
            << QStringLiteral("MOSAIC TILE load function started\n加载马赛克图片失败: Exception: Unable to load asset: assets/mosaic/mosaic_tile.png\n");
    }
    void mosaicTileLoading()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, loaded);
        QFETCH(QString, log);
        QTemporaryDir dir;
        const QString path = dir.filePath("tile.png");
        if (!contents.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contents);
        }
        StdoutCapture out;
        ScreenshotOverlayState s;
        s.setMosaicTilePath(path);
        s._start();
        // Loading ends later, so the test waits for the last expected line. The log ends with a
        // line break, so section() from -2 gives that last line together with its break.
        QTRY_VERIFY_WITH_TIMEOUT(out.text().endsWith(log.section('\n', -2)), 2000);
        // A short further wait lets a surplus line arrive, which the full comparison would then
        // show.
        QTest::qWait(10);
        QCOMPARE(out.text(), QStringLiteral("ScreenshotOverlay initState started\n") + log);
        out.restore();
        QCOMPARE(s.mosaicTileLoaded(), loaded);
        // Releasing drops the tile even after a successful load, and it must also be harmless when
        // none was loaded.
        s._release();
        QVERIFY(!s.mosaicTileLoaded());
    }

    void mosaicTileArrivingAfterReleaseIsDropped()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("tile.png");
        QVERIFY(solid(4, 4, 0xFF000000).save(path));
        StdoutCapture out;
        ScreenshotOverlayState s;
        s.setMosaicTilePath(path);
        s._start();
        // No event loop runs between the start and the release, so the result of loading can
        // arrive only afterwards. A released state must not take it.
        s._release(); // the overlay went before the tile was read
        QTest::qWait(30);
        out.restore();
        QVERIFY(!s.mosaicTileLoaded());
    }
};

QTEST_MAIN(TestOverlayLogic)
#include "tst_overlay_logic.moc"
