// The capture path on the X server: pixel copy through the screen device plus
// the level-1 PNG, beside the bare server copy and the bare encode of the
// same frame, and Qt's own PNG writer at the same zlib level for contrast.
#include "screenshot/capture.h"
#include "platform/x11/screen_device_x11.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

using namespace ombrix::screenshot;

namespace {

// Something like a desktop: panels, gradients, windows full of figures and
// a photo-like patch.
QImage desktopPicture(int w, int h)
{
    // 32 bits a pixel, so a row is exactly w * 4 bytes with no padding; showOnScreen sends these
    // rows to the server as they are.
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    const QRect r(0, 0, w, h);
    QLinearGradient bg(r.topLeft(), r.bottomRight());
    bg.setColorAt(0, QColor(30, 60, 110));
    bg.setColorAt(1, QColor(200, 120, 60));
    p.fillRect(r, bg);
    p.fillRect(QRect(0, h - 48, w, 48), QColor(32, 32, 36));
    p.setFont(QFont("Roboto", 11));
    for (int k = 0; k < 4; ++k) {
        // The windows start at x = 80, 980, 1880 and 2780, and QPainter clips what falls outside:
        // a 1920-pixel-wide picture shows two whole windows and a 40-pixel strip of the third.
        const QRect win(80 + k * 900, 80 + k * 120, 860, 1300);
        p.fillRect(win, Qt::white);
        p.fillRect(QRect(win.topLeft(), QSize(win.width(), 36)), QColor(0x1B, 0x2A, 0x4E));
        p.setPen(QColor(40, 40, 40));
        for (int line = 0; line < 60; ++line)
            p.drawText(win.left() + 16, win.top() + 60 + line * 20,
                       QStringLiteral("Loan %1  borrower %2  amount $%3,%4.00  rate 6.%5%  term 30 years")
                           .arg(line * 7919 % 10000).arg(line * 31).arg(100 + line * 13)
                           .arg(line * 37 % 1000, 3, 10, QChar('0')).arg(line % 10));
    }
    // Painting ends here because the patch below is written straight into the image's memory.
    p.end();
    // At most 500 rows, cut off at the bottom edge: with h = 1080 the patch runs from row 720 to
    // 1079, 360 rows.
    for (int y = h * 2 / 3; y < h * 2 / 3 + 500 && y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = w - 800; x < w - 100; ++x)
            line[x] = qRgb((x * 7 + y * 3) & 255, (x ^ y) & 255, ((x * y) >> 6) & 255);
    }
    return img;
}

// Shows the picture in an override-redirect window over the whole screen.
void showOnScreen(xcb_connection_t *c, xcb_screen_t *screen, const QImage &img)
{
    const xcb_window_t win = xcb_generate_id(c);
    // The values follow the order of the mask bits, lowest first: 0 is the background pixel, 1
    // turns override-redirect on. The window manager then leaves the window alone, so it stays at
    // 0,0 without a frame.
    const uint32_t values[] = {0, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, win, screen->root, 0, 0, uint16_t(img.width()),
                      uint16_t(img.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, win);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, win, 0, nullptr);
    // Sent in bands because the server limits the length of one request. At 1920 x 1080 a full
    // band is 768,000 bytes; ten of them are followed by a last one of 80 rows.
    for (int y = 0; y < img.height(); y += 100) {
        const int rows = qMin(100, img.height() - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, win, gc, uint16_t(img.width()), uint16_t(rows), 0, int16_t(y),
                      0, screen->root_depth, uint32_t(img.bytesPerLine() * rows), img.constScanLine(y));
    }
    // The answer itself is not used. Waiting for it flushes the queued requests and returns only
    // after the server has handled them, so the drawing requests are done before the caller
    // captures the screen.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Filled in by main before the benchmarks run, and only read by them.
xcb_connection_t *g_conn = nullptr;
xcb_window_t g_root = 0;
int g_width = 0, g_height = 0;
QImage g_frame;

void BM_ServerCopyGetImage(benchmark::State &state)
{
    for (auto _ : state) {
        // The pixels come back inside the reply, through the connection, so this time includes
        // that transfer. ~0u asks for all planes.
        auto *reply = xcb_get_image_reply(
            g_conn, xcb_get_image(g_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, g_root, 0, 0, uint16_t(g_width),
                                  uint16_t(g_height), ~0u),
            nullptr);
        benchmark::DoNotOptimize(reply);
        free(reply);
    }
}

void BM_ServerCopyShm(benchmark::State &state)
{
    const size_t bytes = size_t(g_width) * g_height * 4;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void *addr = shmat(id, nullptr, 0);
    const xcb_shm_seg_t seg = xcb_generate_id(g_conn);
    // The checked request waits until the server has attached the segment or refused, which is
    // what allows the removal mark on the next line.
    xcb_generic_error_t *error = xcb_request_check(g_conn, xcb_shm_attach_checked(g_conn, seg, id, 0));
    // Only marks the segment: it lives on until the last detach, so it cannot be left behind, on
    // the error path either.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        free(error);
        shmdt(addr);
        state.SkipWithError("MIT-SHM not available");
        return;
    }
    for (auto _ : state) {
        // The server writes the pixels into the segment at offset 0 and the reply is only a short
        // header, so nothing here reads the frame itself.
        auto *reply = xcb_shm_get_image_reply(
            g_conn, xcb_shm_get_image(g_conn, g_root, 0, 0, uint16_t(g_width), uint16_t(g_height), ~0u,
                                      XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0),
            nullptr);
        benchmark::DoNotOptimize(reply);
        free(reply);
    }
    // Detach has no reply to wait for, so the flush is what sends it; both sides must let go
    // before the segment is freed.
    xcb_shm_detach(g_conn, seg);
    xcb_flush(g_conn);
    shmdt(addr);
}

void BM_EncodeLibpngLevel1(benchmark::State &state)
{
    size_t size = 0;
    for (auto _ : state)
        size = size_t(encodePngFast(g_frame).size());
    state.counters["png_MB"] = double(size) / 1e6;
}

void BM_EncodeQtLevel1(benchmark::State &state)
{
    size_t size = 0;
    for (auto _ : state) {
        // A fresh array in each pass, so its growth is part of the measured time.
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setCompression(11); // zlib level 1 on Qt's 0..100 scale
        writer.write(g_frame);
        size = size_t(out.size());
    }
    state.counters["png_MB"] = double(size) / 1e6;
}

void BM_CopyOnly(benchmark::State &state)
{
    // Built outside the loop, so connecting the device is not in the figures.
    X11ScreenDevice device;
    const DisplayRect rect{0, 0, double(g_width), double(g_height)};
    for (auto _ : state)
        benchmark::DoNotOptimize(captureMemoryDirect(rect, device));
}

void BM_CapturePath(benchmark::State &state)
{
    X11ScreenDevice device;
    const DisplayRect rect{0, 0, double(g_width), double(g_height)};
    for (auto _ : state) {
        const QImage image = captureMemoryDirect(rect, device);
        benchmark::DoNotOptimize(encodePngFast(image));
    }
}

void BM_CapturePathWithFile(benchmark::State &state)
{
    X11ScreenDevice device;
    QTemporaryDir dir;
    const QString folder = privateCaptureDirectory(dir.path());
    const DisplayRect rect{0, 0, double(g_width), double(g_height)};
    qint64 n = 0;
    // Each pass takes a new number, starting at 1. The files collect in the temporary directory,
    // which is deleted when the function returns, after the timing.
    for (auto _ : state) {
        const QImage image = captureMemoryDirect(rect, device);
        writePrivateFile(captureFilePath(folder, ++n), encodePngFast(image));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Without Qt's X11 platform there is nothing to measure; the exit status is 0, so a run
    // elsewhere does not count as a failure.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        fprintf(stderr, "bench_capture needs an X display\n");
        return 0;
    }
    int screenNumber = 0;
    g_conn = xcb_connect(nullptr, &screenNumber);
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(g_conn)).data;
    g_root = screen->root;
    g_width = screen->width_in_pixels;
    g_height = screen->height_in_pixels;
    // The picture has to be up before g_frame is captured, so that the encoders work on the same
    // content as the copies.
    showOnScreen(g_conn, screen, desktopPicture(g_width, g_height));
    X11ScreenDevice device;
    g_frame = captureMemoryDirect(DisplayRect{0, 0, double(g_width), double(g_height)}, device);
    fprintf(stderr, "display %d x %d, MIT-SHM %s\n", g_width, g_height, device.usesSharedMemory() ? "yes" : "no");

    benchmark::RegisterBenchmark("ServerCopy/GetImage", BM_ServerCopyGetImage)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ServerCopy/Shm", BM_ServerCopyShm)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Encode/libpngLevel1NoFilter", BM_EncodeLibpngLevel1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Encode/QtLevel1", BM_EncodeQtLevel1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Capture/CopyOnly", BM_CopyOnly)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Capture/CopyAndEncode", BM_CapturePath)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Capture/CopyEncodeAndWrite", BM_CapturePathWithFile)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closing the connection also makes the server destroy the full-screen window.
    xcb_disconnect(g_conn);
    return 0;
}
