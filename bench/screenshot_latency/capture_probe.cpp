// The session's capture service alone, as the program sets it up: which way
// it takes, the time of prepare(), of the first capture and the median of the
// next ones, and the first picture saved for a person to look at.
//
//   capture_probe [runs] [picture.png]
#include "platform/capture_service.h"
#include "platform/platform_services.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace ombrix::platform;

// Drives an asynchronous capture service from straight-line code: one local event loop is run
// until each callback has set its flag, so captures never overlap. The service is prepared once,
// then asked for runs + 1 pictures. A failed capture ends the program with status 1 before any
// median is printed.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, which is raised to 1 here.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const QString save = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    auto service = createCaptureService();
    if (!service) {
        std::printf("no capture service\n");
        return 1;
    }
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    bool prepared = false;
    // An unusable answer is only printed; the captures are still tried.
    service->prepare([&](bool usable, const QString &why) {
        std::printf("prepare: %s %s (%lld ms)\n", usable ? "usable" : "unusable", qPrintable(why),
                    (long long)t.elapsed());
        prepared = true;
        loop.quit();
    });
    // The callback may run inside prepare() itself; quit() before exec() has no effect, so
    // entering the loop then would wait forever.
    if (!prepared)
        loop.exec();
    std::printf("way: %s\n", qPrintable(service->name()));
    std::vector<double> times;
    for (int i = 0; i <= runs; ++i) {
        QElapsedTimer c;
        c.start();
        CaptureResult result;
        bool done = false;
        service->capture([&](CaptureResult r) {
            result = std::move(r);
            done = true;
            loop.quit();
        });
        if (!done)
            loop.exec();
        // Read before the picture is checked or saved, so disk writing is not counted.
        const double ms = c.nsecsElapsed() / 1e6;
        if (!result.ok()) {
            std::printf("capture %d failed: %s\n", i, qPrintable(result.failure.text));
            return 1;
        }
        if (i == 0) {
            const QRectF l = result.display.logical;
            std::printf("first: %.1f ms, %d x %d pixels (format %d), logical %g,%g %gx%g, way %s\n", ms,
                        result.display.picture.width(), result.display.picture.height(),
                        int(result.display.picture.format()), l.x(), l.y(), l.width(), l.height(),
                        qPrintable(service->name()));
            if (!save.isEmpty())
                result.display.picture.save(save);
        } else {
            times.push_back(ms);
        }
    }
    std::sort(times.begin(), times.end());
    // With 20 times this takes index 10, the eleventh smallest, not the mean of the middle two.
    if (!times.empty())
        std::printf("median of %zu: %.1f ms\n", times.size(), times[times.size() / 2]);
    return 0;
}
