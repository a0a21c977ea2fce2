#pragma once
// The capture through KWin's org.kde.KWin.ScreenShot2: the output KWin
// calls active (the one under the pointer, by KWin's default), raw pixels
// written into a pipe we pass, without the pointer. KWin grants it only to
// programs whose installed .desktop entry names the interface in
// X-KDE-DBUS-Restricted-Interfaces; others are answered NoAuthorized.
#include "capture_service.h"
#include "output_choice.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace ombrix::platform {

// The picture KWin's reply describes, from the bytes read off the pipe; a
// null image (and `why`) when they do not make one.
QImage kwinRawPicture(QByteArray bytes, const QVariantMap &reply, QString *why);

class KWinScreenShot2 final : public QObject, public CaptureService {
    Q_OBJECT
public:
    explicit KWinScreenShot2(QDBusConnection bus, QObject *parent = nullptr);
    ~KWinScreenShot2() override;

    QString name() const override { return QStringLiteral("KWin ScreenShot2"); }
    // Whether KWin offers the interface, and a 1 x 1 shot for the
    // authorisation check (it also warms KWin's screenshot effect).
    void prepare(std::function<void(bool usable, const QString &why)> ready) override;
    void capture(std::function<void(CaptureResult)> done) override;

    // The outputs with their logical rectangles; Qt's screens by default.
    void setOutputSource(std::function<QList<screenshot::OutputInfo>()> outputs) { m_outputs = std::move(outputs); }
    // How long a capture may take before it counts as failed.
    void setTimeout(int ms) { m_timeoutMs = ms; }

private:
    struct Shot;
    void shoot(const QString &method, const QVariantList &leading, std::function<void(CaptureResult)> done,
               const QString &outputName);
    void finishShot(CaptureResult result);
    void readPipe();
    void checkShotComplete();

    QDBusConnection m_bus;
    std::function<QList<screenshot::OutputInfo>()> m_outputs;
    int m_timeoutMs = 5000;
    std::unique_ptr<Shot> m_shot;
    // The authorisation check's shot is under way; a capture asked meanwhile
    // runs after it.
    bool m_checking = false;
    bool m_asking = false;
    std::function<void()> m_afterShot;
    // The size of the latest picture: the read buffer is made that large at once.
    qsizetype m_expectedBytes = 0;
};

} // namespace ombrix::platform
