#pragma once
// The capture of one display, asked for at the key press: each platform
// copies the display the user works on the way it can (the one under the
// pointer, the compositor's active output, the focused window's, the
// primary) and answers once, later or at once, on the calling thread.
#include <QImage>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace ombrix::platform {

struct CapturedDisplay {
    // The display's own pixels (native, not scaled to logical units),
    // Format_ARGB32 or Format_RGB32, without the mouse pointer where the
    // platform allows.
    QImage picture;
    // The same display in the desktop's logical units, unrounded (the
    // overlay window's bounds; picture pixels per unit follow from it).
    QRectF logical;
};

struct CaptureFailure {
    enum class Kind {
        // The user or the desktop's permission store said no; asking again
        // gives the same answer until the user changes it.
        Refused,
        // This way of capturing is not there in this session (no service,
        // no protocol, not authorised for this program): nothing was shown.
        Unavailable,
        // The copy itself went wrong (a broken pipe, a short read, a failed
        // frame, a device call); the next attempt may work.
        Failed,
    };
    Kind kind = Kind::Failed;
    // The diagnostic text, without a prefix.
    QString text;
};

struct CaptureResult {
    CapturedDisplay display; // picture null on failure
    CaptureFailure failure;
    bool ok() const { return !display.picture.isNull(); }

    static CaptureResult success(QImage picture, QRectF logical) { return {{std::move(picture), logical}, {}}; }
    static CaptureResult failed(CaptureFailure::Kind kind, QString text)
    {
        return {{}, {kind, std::move(text)}};
    }
};

class CaptureService {
public:
    virtual ~CaptureService() = default;
    // A short name for diagnostics and benches ("x11", "kwin-screenshot2").
    virtual QString name() const = 0;
    // Sets up what makes the first capture quick (connections, the
    // authorisation check, buffers' sizes); holds no frame. Called at start;
    // capture() works without it. `ready(usable, why)` runs once, maybe
    // later: false when this way cannot capture in this session, with a
    // reason worth a diagnostic line, or an empty one when the way is simply
    // not there (another desktop).
    virtual void prepare(std::function<void(bool usable, const QString &why)> ready)
    {
        if (ready)
            ready(true, QString());
    }
    // `done` runs exactly once, possibly before capture() returns. A call
    // while one is under way fails at once.
    virtual void capture(std::function<void(CaptureResult)> done) = 0;
    // Between captures, after the user has stopped: give back pixel memory
    // kept for a quick next capture.
    virtual void releaseIdleMemory() {}
};

// Ways of capturing in order of speed: the first one that can capture in
// this session is used for the rest of it. A way found unusable (at
// prepare(), or by a capture answering Unavailable) passes to the next, with
// one diagnostic line when it gave a reason, naming the way that took over;
// that capture is then taken by the next way at once.
class FallbackCaptureService final : public CaptureService {
public:
    explicit FallbackCaptureService(std::vector<std::unique_ptr<CaptureService>> ways);
    ~FallbackCaptureService() override;

    // The way in use.
    QString name() const override;
    CaptureService *current() const;
    void prepare(std::function<void(bool usable, const QString &why)> ready) override;
    void capture(std::function<void(CaptureResult)> done) override;
    void releaseIdleMemory() override;

private:
    bool fallBack(const QString &why);
    void sayWhyOnce();

    std::vector<std::unique_ptr<CaptureService>> m_ways;
    std::size_t m_index = 0;
    QString m_reason;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The service in use; nullptr until start-up or a test installs one.
CaptureService *captureService();
void setCaptureService(CaptureService *service);

} // namespace ombrix::platform
