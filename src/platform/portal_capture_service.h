#pragma once
// The capture through the desktop's screenshot portal: a picture of the
// whole desktop, cut to the output the compositor names as active (KWin),
// else the focused window's, else the first.
#include "capture_service.h"
#include "output_choice.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace ombrix::platform {

class DesktopPictureSource;

class PortalCaptureService final : public QObject, public CaptureService {
    Q_OBJECT
public:
    // `source` is borrowed when `owned` is null.
    explicit PortalCaptureService(DesktopPictureSource *source, std::unique_ptr<DesktopPictureSource> owned = {},
                                  QObject *parent = nullptr);
    ~PortalCaptureService() override;

    QString name() const override { return QStringLiteral("portal"); }
    void capture(std::function<void(CaptureResult)> done) override;

    // The outputs and the focused window's centre; Qt's by default.
    void setOutputSource(std::function<QList<screenshot::OutputInfo>()> outputs) { m_outputs = std::move(outputs); }

private:
    void arrived(const QImage &desktop, const CaptureFailure &failure);

    DesktopPictureSource *m_source;
    std::unique_ptr<DesktopPictureSource> m_owned;
    std::function<QList<screenshot::OutputInfo>()> m_outputs;
    std::function<void(CaptureResult)> m_done;
    QString m_activeOutput;
};

} // namespace ombrix::platform
