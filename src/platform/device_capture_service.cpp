#include "device_capture_service.h"

#include "common/diag.h"
#include "display_geometry.h"
#include "screen_copy.h"
#include "screen_device.h"

#include <stdexcept>

namespace ombrix::platform {

namespace {

QString exceptionText(const char *message)
{
    return QString::fromUtf8(kExceptionPrefix.data(), qsizetype(kExceptionPrefix.size())) + QString::fromUtf8(message);
}

} // namespace

DeviceCaptureService::DeviceCaptureService(QString name, std::unique_ptr<screenshot::ScreenDevice> device,
                                           std::unique_ptr<DisplayGeometryService> geometry)
    : m_name(std::move(name)), m_ownDevice(std::move(device)), m_ownGeometry(std::move(geometry))
{
    m_device = [this] { return m_ownDevice.get(); };
    m_geometry = [this] { return m_ownGeometry.get(); };
}

DeviceCaptureService::DeviceCaptureService(QString name, std::function<screenshot::ScreenDevice *()> device,
                                           std::function<DisplayGeometryService *()> geometry)
    : m_name(std::move(name)), m_device(std::move(device)), m_geometry(std::move(geometry))
{
}

DeviceCaptureService::~DeviceCaptureService() = default;

CaptureResult DeviceCaptureService::captureNow()
{
    using Kind = CaptureFailure::Kind;
    try {
        screenshot::ScreenDevice *device = m_device();
        DisplayGeometryService *geo = m_geometry();
        if (!device || !geo)
            return CaptureResult::failed(Kind::Unavailable, QStringLiteral("no screen device on this platform"));
        const ScreenPoint cursor = geo->cursorPosition();
        const std::vector<DisplayInfo> displays = geo->displays();
        // The overlay window takes the logical rectangle; the pixel copy the
        // display's native one (they differ on a scaled desktop).
        const screenshot::CaptureTarget target =
            screenshot::chooseCaptureTarget(displays, cursor, geo->nativeCursorPosition(), *device);
        const screenshot::DisplayRect &l = target.logical;
        if (!(l.width() > 0) || !(l.height() > 0) || !(target.pixels.width() > 0) || !(target.pixels.height() > 0))
            return CaptureResult::failed(Kind::Failed, exceptionText("无法获取屏幕尺寸"));
        QImage image = screenshot::captureMemoryDirect(target.pixels, *device);
        if (image.isNull() || image.width() <= 0 || image.height() <= 0)
            return CaptureResult::failed(Kind::Failed, exceptionText("GDI 内存截图失败"));
        return CaptureResult::success(std::move(image), QRectF(l.left, l.top, l.width(), l.height()));
    } catch (const std::exception &e) {
        return CaptureResult::failed(Kind::Failed, QString::fromUtf8(e.what()));
    }
}

void DeviceCaptureService::capture(std::function<void(CaptureResult)> done) { done(captureNow()); }

void DeviceCaptureService::releaseIdleMemory()
{
    if (screenshot::ScreenDevice *device = m_device ? m_device() : nullptr)
        device->releaseIdleMemory();
    screenshot::releaseSpareCaptureMemory();
}

} // namespace ombrix::platform
