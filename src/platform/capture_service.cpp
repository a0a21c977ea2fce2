#include "capture_service.h"

#include "common/diag.h"

namespace ombrix::platform {

namespace {
CaptureService *g_captureService = nullptr;
}

CaptureService *captureService() { return g_captureService; }
void setCaptureService(CaptureService *service) { g_captureService = service; }

FallbackCaptureService::FallbackCaptureService(std::vector<std::unique_ptr<CaptureService>> ways)
    : m_ways(std::move(ways))
{
}

FallbackCaptureService::~FallbackCaptureService() { *m_alive = false; }

CaptureService *FallbackCaptureService::current() const
{
    return m_index < m_ways.size() ? m_ways[m_index].get() : nullptr;
}

QString FallbackCaptureService::name() const
{
    CaptureService *way = current();
    return way ? way->name() : QStringLiteral("none");
}

bool FallbackCaptureService::fallBack(const QString &why)
{
    if (m_index + 1 >= m_ways.size())
        return false;
    if (!why.isEmpty() && m_reason.isEmpty())
        m_reason = QStringLiteral("%1: %2").arg(m_ways[m_index]->name(), why);
    ++m_index;
    return true;
}

void FallbackCaptureService::sayWhyOnce()
{
    // Said once the way that takes over is known, so the line names it.
    if (m_reason.isEmpty())
        return;
    diag("Direct Capture Error: ", QStringLiteral("%1; capturing through %2 instead").arg(m_reason, name()));
    m_reason.clear();
}

void FallbackCaptureService::prepare(std::function<void(bool, const QString &)> ready)
{
    CaptureService *way = current();
    if (!way) {
        if (ready)
            ready(false, QStringLiteral("no screen capture in this session"));
        return;
    }
    auto alive = m_alive;
    way->prepare([this, alive, way, ready](bool usable, const QString &why) {
        if (!*alive)
            return;
        // A capture asked meanwhile may have moved on already.
        if (way != current())
            return;
        if (!usable && fallBack(why)) {
            prepare(ready);
            return;
        }
        sayWhyOnce();
        if (ready)
            ready(usable, why);
    });
}

void FallbackCaptureService::capture(std::function<void(CaptureResult)> done)
{
    CaptureService *way = current();
    if (!way) {
        done(CaptureResult::failed(CaptureFailure::Kind::Unavailable,
                                   QStringLiteral("no screen capture in this session")));
        return;
    }
    auto alive = m_alive;
    way->capture([this, alive, way, done](CaptureResult result) {
        if (!*alive)
            return;
        // A way found unusable meanwhile (by prepare()) has been left already.
        if (!result.ok() && result.failure.kind == CaptureFailure::Kind::Unavailable &&
            (way != current() || fallBack(result.failure.text))) {
            capture(done);
            return;
        }
        sayWhyOnce();
        done(std::move(result));
    });
}

void FallbackCaptureService::releaseIdleMemory()
{
    if (CaptureService *way = current())
        way->releaseIdleMemory();
}

} // namespace ombrix::platform
