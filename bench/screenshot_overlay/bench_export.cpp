// Export of a full 4K selection with 100 annotations: drawing versus encoding,
// and the painter's cost per frame while dragging.
#include "screenshot/export.h"
#include "screenshot/overlay_state.h"
#include "screenshot/screenshot_painter.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

using namespace ombrix::screenshot;

namespace {

// Times the steps that turn an annotated 4K selection into an image, raw bytes and PNG, and the
// painting of overlay frames. Each benchmark has makeState drive a ScreenshotOverlayState through
// drag calls, first for the selection and then for the strokes, before its timed loop starts. The
// loop repeats only the step being measured on that fixed state, so picture drawing, tile loading
// and stroke input stay out of the figures.
constexpr int kW = 3840, kH = 2160;

// Something like a desktop: flat panels, text-like runs of dark pixels, a gradient.
QImage desktopPicture()
{
    QImage img(kW, kH, QImage::Format_ARGB32);
    img.fill(0xFFF3F3F3);
    QPainter p(&img);
    p.fillRect(0, 0, kW, 80, QColor(0x20, 0x2A, 0x44));
    QLinearGradient g(0, 0, 0, kH);
    g.setColorAt(0, QColor(0xDD, 0xE6, 0xF0));
    g.setColorAt(1, QColor(0x9A, 0xB0, 0xC8));
    p.fillRect(0, 80, 600, kH - 80, g);
    p.setPen(QColor(0x33, 0x33, 0x33));
    QFont f(QStringLiteral("Roboto"));
    f.setPixelSize(22);
    p.setFont(f);
    // Baselines run from 120 to 2126, which gives 60 lines; the y put into the text makes each
    // line differ from the others.
    for (int y = 120; y < kH; y += 34)
        p.drawText(640, y, QStringLiteral("Loan 2024-%1  Applicant income 123,456.78  LVR 80.00%  Settlement 15/07").arg(y));
    p.end();
    return img;
}

// Points lie 6 px apart and swing 40 px either way: 200 points from x0 = 100 end at x = 1294, left
// of the mosaic strokes that start at 1400.
QList<QPointF> wave(double x0, double y0, int n)
{
    QList<QPointF> pts;
    for (int i = 0; i < n; ++i)
        pts.append(QPointF(x0 + i * 6.0, y0 + 40 * std::sin(i / 9.0)));
    return pts;
}

// 100 annotations: 25 of each tool; pen and mosaic strokes of 200 points.
std::unique_ptr<ScreenshotOverlayState> makeState(bool withTile)
{
    auto s = std::make_unique<ScreenshotOverlayState>();
    // Static, so the directory and the tile in it outlast this call and are shared by later
    // states.
    static QTemporaryDir dir;
    if (withTile) {
        QImage tile(64, 64, QImage::Format_ARGB32);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                tile.setPixel(x, y, ((x / 8 + y / 8) % 2) ? 0xFF505050 : 0xC0A0A0A0);
        const QString path = dir.filePath(QStringLiteral("tile.png"));
        tile.save(path);
        s->setMosaicTilePath(path);
        s->_start();
        // The tile arrives through the event loop, so events are pumped here; the application
        // object must already exist.
        while (!s->mosaicTileLoaded())
            QCoreApplication::processEvents();
    }
    s->setCapturedImage(desktopPicture());
    s->setDisplaySize(QSizeF(kW, kH));
    // With no tool chosen yet, this drag makes the selection, corner to corner; it has to come
    // before the strokes.
    s->onDragStart({0, 0});
    s->onDragMove({kW, kH});
    s->onDragEnd();
    auto strokeOf = [&](DrawTool tool, const QList<QPointF> &pts) {
        s->selectTool(int(tool));
        s->onDragStart(pts.first());
        // The first point went to onDragStart, so a 200-point stroke makes 199 moves and an arrow
        // or rectangle just one.
        for (qsizetype i = 1; i < pts.size(); ++i)
            s->onDragMove(pts[i]);
        s->onDragEnd();
    };
    for (int i = 0; i < 25; ++i) {
        const double y = 100 + i * 80;
        strokeOf(DrawTool::pen, wave(100, y, 200));
        strokeOf(DrawTool::mosaic, wave(1400, y + 20, 200));
        strokeOf(DrawTool::arrow, {{2700, y}, {3700, y + 60}});
        // Each rectangle is inset 10 px more than the last: the final one, i = 24, runs from (440,
        // 390) to (3360, 1760).
        strokeOf(DrawTool::rect, {{200 + i * 10.0, 150 + i * 10.0}, {3600 - i * 10.0, 2000 - i * 10.0}});
    }
    return s;
}

void BM_ExportDrawing(benchmark::State &st)
{
    auto s = makeState(st.range(0) != 0);
    for (auto _ : st)
        benchmark::DoNotOptimize(s->_buildSelectedImage());
    st.SetLabel(st.range(0) ? "mosaic tile" : "pixelation");
}
BENCHMARK(BM_ExportDrawing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ExportRawBytes(benchmark::State &st)
{
    auto s = makeState(false);
    // Built once outside the loop, so only the conversion to bytes is timed.
    const QImage image = s->_buildSelectedImage();
    for (auto _ : st)
        benchmark::DoNotOptimize(imaging::bgraBytes(image));
}
BENCHMARK(BM_ExportRawBytes)->Unit(benchmark::kMillisecond);

void BM_ExportPngLevel6(benchmark::State &st)
{
    auto s = makeState(false);
    const QImage image = s->_buildSelectedImage();
    qsizetype bytes = 0;
    for (auto _ : st)
        bytes = imaging::encodePng(image, 6).size();
    st.counters["png_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_ExportPngLevel6)->Unit(benchmark::kMillisecond);

// What the clipboard copy does before the channel call: draw, raw bytes, PNG.
void BM_ExportCopyTotal(benchmark::State &st)
{
    auto s = makeState(true);
    for (auto _ : st) {
        const QImage image = s->_buildSelectedImage();
        benchmark::DoNotOptimize(imaging::bgraBytes(image));
        benchmark::DoNotOptimize(imaging::encodePng(image, 6));
    }
}
BENCHMARK(BM_ExportCopyTotal)->Unit(benchmark::kMillisecond);

// One painter frame over the whole 4K overlay, and the clipped frame that a
// pointer move during a pen stroke repaints.
void BM_PainterFrame(benchmark::State &st)
{
    auto s = makeState(true);
    QImage frame(kW, kH, QImage::Format_ARGB32_Premultiplied);
    // Taken once, so every frame paints the same inputs and gathering them is not timed.
    const PainterInputs in = s->painterInputs();
    const int side = int(st.range(0));
    for (auto _ : st) {
        QPainter p(&frame);
        if (side) {
            const QRect dirty(1800, 900, side, side);
            p.setClipRect(dirty);
            // Source mode replaces the pixels; transparent drawn with SourceOver would leave the
            // previous frame in place and translucent parts would build up.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(dirty, Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else {
            frame.fill(Qt::transparent);
        }
        ScreenshotPainter::paintFrame(p, QSizeF(kW, kH), in);
    }
    st.SetLabel(side ? "dirty square" : "whole overlay");
}
BENCHMARK(BM_PainterFrame)->Arg(0)->Arg(40)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QGuiApplication picks its platform plugin; a value already in the
    // environment wins over offscreen.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
