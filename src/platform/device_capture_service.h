#pragma once
// The capture where the program copies the screen itself (the X server's
// shared memory, Windows GDI): the display under the pointer, found by the
// display-geometry service, copied at once through a ScreenDevice.
#include "capture_service.h"

#include <memory>

namespace ombrix::screenshot {
class ScreenDevice;
}

namespace ombrix::platform {

class DisplayGeometryService;

class DeviceCaptureService final : public CaptureService {
public:
    // Devices and services handed over are kept; `name` says which.
    DeviceCaptureService(QString name, std::unique_ptr<screenshot::ScreenDevice> device,
                         std::unique_ptr<DisplayGeometryService> geometry);
    // Borrowed ones (tests, a geometry service installed by start-up); the
    // functions are asked at each capture, so a later swap is seen.
    DeviceCaptureService(QString name, std::function<screenshot::ScreenDevice *()> device,
                         std::function<DisplayGeometryService *()> geometry);
    ~DeviceCaptureService() override;

    QString name() const override { return m_name; }
    void capture(std::function<void(CaptureResult)> done) override;
    void releaseIdleMemory() override;

    // The copy itself, for benches and tests.
    CaptureResult captureNow();

private:
    QString m_name;
    std::unique_ptr<screenshot::ScreenDevice> m_ownDevice;
    std::unique_ptr<DisplayGeometryService> m_ownGeometry;
    std::function<screenshot::ScreenDevice *()> m_device;
    std::function<DisplayGeometryService *()> m_geometry;
};

} // namespace ombrix::platform
