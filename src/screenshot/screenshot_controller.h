#pragma once
#include "capture.h"
#include "platform/capture_service.h"
#include "platform/output_choice.h"

#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class QQuickWindow;
class QTimer;

namespace ombrix::platform {
class DisplayGeometryService;
class HotkeyService;
class DesktopPictureSource;
}

namespace ombrix::screenshot {

class ScreenDevice;

// The toolbox layout's screenshot state: the hotkey setting, its menu and the
// capture of the display under the cursor. Owned by the layout state; every
// wait is a timer on this object, so nothing runs after the layout is gone.
class ScreenshotController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the toolbox layout")
    Q_PROPERTY(QString hotkeyType READ hotkeyType NOTIFY hotkeyTypeChanged)
    Q_PROPERTY(int hotkeyIndex READ hotkeyIndex NOTIFY hotkeyTypeChanged)
    Q_PROPERTY(QStringList hotkeyLabels READ hotkeyLabels CONSTANT)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(bool hotkeyMenuOpen READ hotkeyMenuOpen WRITE setHotkeyMenuOpen NOTIFY hotkeyMenuOpenChanged)
    Q_PROPERTY(bool isCapturing READ isCapturing NOTIFY captureChanged)
    Q_PROPERTY(QString capturePath READ capturePath NOTIFY captureChanged)
    Q_PROPERTY(QVariant capturedImage READ capturedImageVariant NOTIFY captureChanged)
    Q_PROPERTY(QSizeF captureDisplaySize READ captureDisplaySize NOTIFY captureChanged)
public:
    // Takes the window and hotkey services from platform::Services and the
    // capture from platform::captureService() (or the platform's own).
    explicit ScreenshotController(QObject *parent = nullptr);
    ~ScreenshotController() override;

    QString hotkeyType() const { return m_hotkeyType; }
    int hotkeyIndex() const;
    QStringList hotkeyLabels() const;
    QString versionText() const { return QStringLiteral("Version 5.00.5"); }
    bool hotkeyMenuOpen() const { return m_hotkeyMenuOpen; }
    void setHotkeyMenuOpen(bool open);

    bool isCapturing() const { return m_isCapturing; }
    QString capturePath() const { return m_capturePath; }
    QImage capturedImage() const { return m_capturedImage; }
    QVariant capturedImageVariant() const;
    QSizeF captureDisplaySize() const { return m_captureDisplaySize; }
    bool wasResizable() const { return m_wasResizable; }
    bool wasMaximizable() const { return m_wasMaximizable; }
    bool wasMinimizable() const { return m_wasMinimizable; }

    // Reads the settings file and registers its hotkey (layout start).
    Q_INVOKABLE void initGlobalHotkeys();
    // A choice in the menu's drop-down, by index in hotkeyLabels.
    Q_INVOKABLE void chooseHotkey(int index);
    Q_INVOKABLE void startCapture();
    Q_INVOKABLE void cancelCapture();

    QString loadHotkeyType() const;
    // Never throws; a failure is a diagnostic line.
    void saveHotkeyType(const QString &value);
    // Throws what the hotkey service throws.
    void registerScreenshotHotkey(const QString &value);
    // Register, save, then show; throws when the registration fails.
    void updateHotkey(const QString &value);
    // Closes the menu (and a list opened in it) with its waits, then `done`.
    void closeHotkeyMenuIfOpen(std::function<void()> done);
    void closeOverlayRoutesAfterCapture(std::function<void()> done);
    void cancelCapture(std::function<void()> done);

    // Set-up for other environments and tests; the controller does not own them.
    void setSettingsFile(const QString &path) { m_settingsFile = path; }
    QString settingsFile() const { return m_settingsFile; }
    void setTempRoot(const QString &path) { m_tempRoot = path; }
    // The way of capturing; defaults to the one start-up installed
    // (platform::captureService()), else the platform's own. Not owned.
    void setCaptureService(platform::CaptureService *service) { m_service = service; }
    platform::CaptureService *captureService();
    // Test set-ups of one way of capturing, owned by the controller: a screen
    // device of one's own (copying the screen directly, with the display
    // geometry set below or the installed one), or a desktop portal.
    void setScreenDevice(ScreenDevice *device);
    void setDisplayGeometry(platform::DisplayGeometryService *service) { m_geometry = service; }
    void setDesktopPictureSource(platform::DesktopPictureSource *source);
    // The outputs for the portal set up above; Qt's screens by default.
    void setOutputSource(std::function<QList<OutputInfo>()> outputs);
    // The window whose popups are closed; defaults to the window service's.
    void setPopupWindow(QQuickWindow *window) { m_popupWindow = window; }

signals:
    void hotkeyTypeChanged();
    void hotkeyMenuOpenChanged();
    void captureChanged();
    // A capture attempt has ended: the overlay is up, or it failed and the
    // window is restored, or the layout went away.
    void captureAttemptFinished();
    // The main window has been restored after a capture.
    void captureRestored();
    // A capture gave no picture; `kind` is a platform::CaptureFailure::Kind
    // (the refusal of the user or the desktop's permission store tells apart).
    void captureFailed(int kind, const QString &text);

private:
    void runCaptureSteps();
    void captureArrived(platform::CaptureResult result);
    void showOverlay(const QString &path, const QImage &image, const DisplayRect &rect);
    // Encodes and writes the capture file off the user-interface thread while
    // the overlay's first frame is drawn; ends the attempt when written, or
    // fails the capture.
    void writeCaptureFileThenEnd(const QString &path, const QImage &image);
    void failCapture(const QString &text);
    void releaseWhenIdle();
    void endAttempt();
    void closeNextOverlayRoute(std::function<void()> done);
    void closeNextMenuLayer(int attempt, std::function<void()> done);
    void setHotkeyType(const QString &value);
    QQuickWindow *popupWindow() const;
    platform::DisplayGeometryService *geometry();

    QString m_hotkeyType = QStringLiteral("F1");
    bool m_hotkeyMenuOpen = false;
    bool m_isCapturing = false;
    bool m_attemptRunning = false;
    QString m_capturePath;
    QImage m_capturedImage;
    QSizeF m_captureDisplaySize{0, 0};
    bool m_wasResizable = true;
    bool m_wasMaximizable = true;
    bool m_wasMinimizable = true;

    QString m_settingsFile;
    QString m_tempRoot;
    platform::CaptureService *m_service = nullptr;
    std::unique_ptr<platform::CaptureService> m_ownService;
    ScreenDevice *m_device = nullptr;
    platform::DisplayGeometryService *m_geometry = nullptr;
    std::function<QList<OutputInfo>()> m_outputs;
    QQuickWindow *m_popupWindow = nullptr;
    QTimer *m_frameRelease = nullptr;
    std::unique_ptr<platform::HotkeyService> m_ownHotkeys;
};

} // namespace ombrix::screenshot
