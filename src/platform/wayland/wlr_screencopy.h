#pragma once
// The capture through the wlroots screencopy protocol (sway, Hyprland,
// river, labwc): one output copied into shared memory, without the pointer.
// The output is the one the compositor calls focused where it tells (sway,
// through its IPC socket), else the focused window's, else the first. A
// Wayland connection of its own, so it works whatever Qt draws with.
#include "capture_service.h"
#include "output_choice.h"

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace ombrix::platform {

// The frame a screencopy buffer holds, as the output shows it: pixels of the
// given wl_shm format and stride, turned upright when y-inverted and by the
// output's transform. A null image (and `why`) for a format not handled.
QImage screencopyPicture(const uchar *pixels, int width, int height, int stride, std::uint32_t shmFormat,
                         bool yInvert, int transform, QString *why);

class WlrScreencopy final : public QObject, public CaptureService {
    Q_OBJECT
public:
    explicit WlrScreencopy(QObject *parent = nullptr);
    ~WlrScreencopy() override;

    QString name() const override { return QStringLiteral("wlr-screencopy"); }
    // Connects, binds the outputs and the screencopy manager.
    void prepare(std::function<void(bool usable, const QString &why)> ready) override;
    void capture(std::function<void(CaptureResult)> done) override;
    // The shared-memory buffer kept for the next capture goes.
    void releaseIdleMemory() override;

    void setOutputSource(std::function<QList<screenshot::OutputInfo>()> outputs) { m_outputs = std::move(outputs); }

    struct Client;

private:
    bool connectOnce(QString *why);
    void finish(CaptureResult result);
    void dispatch();

    std::unique_ptr<Client> m_client;
    std::function<QList<screenshot::OutputInfo>()> m_outputs;
    bool m_tried = false;
    QString m_unusable;
};

} // namespace ombrix::platform
