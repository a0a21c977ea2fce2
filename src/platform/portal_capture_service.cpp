#include "portal_capture_service.h"

#include "desktop_picture.h"

#include <QGuiApplication>
#include <QWindow>

#include <stdexcept>

namespace ombrix::platform {

using screenshot::OutputInfo;

PortalCaptureService::PortalCaptureService(DesktopPictureSource *source, std::unique_ptr<DesktopPictureSource> owned,
                                           QObject *parent)
    : QObject(parent), m_source(owned ? owned.get() : source), m_owned(std::move(owned))
{
}

PortalCaptureService::~PortalCaptureService() = default;

void PortalCaptureService::capture(std::function<void(CaptureResult)> done)
{
    using Kind = CaptureFailure::Kind;
    if (m_done) {
        done(CaptureResult::failed(Kind::Failed, QStringLiteral("a screenshot is already being taken")));
        return;
    }
    if (!m_source) {
        done(CaptureResult::failed(Kind::Unavailable,
                                   QStringLiteral("no desktop portal for screenshots on this platform")));
        return;
    }
    m_done = std::move(done);
    m_activeOutput.clear();
    QPointer<PortalCaptureService> self(this);
    // Asked first: KWin answers well before the portal's picture.
    m_source->askActiveOutput([self](const QString &name) {
        if (self)
            self->m_activeOutput = name;
    });
    m_source->take([self](const QImage &desktop, const CaptureFailure &failure) {
        if (self)
            self->arrived(desktop, failure);
    });
}

void PortalCaptureService::arrived(const QImage &desktop, const CaptureFailure &failure)
{
    using Kind = CaptureFailure::Kind;
    auto done = std::exchange(m_done, nullptr);
    if (!done)
        return;
    if (desktop.isNull()) {
        done(CaptureResult::failed(failure.kind, failure.text));
        return;
    }
    const QList<OutputInfo> outputs = m_outputs ? m_outputs() : screenshot::currentOutputs();
    std::optional<QPoint> focused;
    if (QWindow *w = QGuiApplication::focusWindow())
        focused = w->geometry().center();
    const int index = screenshot::chooseOutput(outputs, m_activeOutput, std::nullopt, focused);
    QImage image;
    try {
        image = screenshot::cropToOutput(desktop, outputs, index);
    } catch (const std::exception &e) {
        done(CaptureResult::failed(Kind::Failed, QString::fromUtf8(e.what())));
        return;
    }
    if (image.isNull()) {
        done(CaptureResult::failed(Kind::Failed, QStringLiteral("the screenshot (%1 x %2) does not cover the output")
                                                     .arg(desktop.width())
                                                     .arg(desktop.height())));
        return;
    }
    done(CaptureResult::success(std::move(image), screenshot::outputRect(desktop, outputs, index)));
}

} // namespace ombrix::platform
