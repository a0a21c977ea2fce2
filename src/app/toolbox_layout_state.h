#pragma once
#include <QObject>
#include <QQmlParserStatus>
#include <QWindow>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include "screenshot/desktop_setup.h"
#include "screenshot/screenshot_controller.h"
#include "start_at_login.h"

namespace ombrix::app {

inline constexpr double kCanvasWidth = 1400;
inline constexpr double kCanvasHeight = 900;
inline constexpr double kRailWidth = 72;
inline constexpr int kHomeIndex = 3;
inline constexpr int kPageCount = 5;

// Uniform scale of the design canvas: the whole canvas fits inside the window
// whatever shape the window manager gives it (maximised, full screen, tiled).
double canvasScale(double windowWidth, double windowHeight);
// Where the scaled canvas lies in the window: centred, on whole pixels.
QRectF canvasRect(double windowWidth, double windowHeight);

// The toolbox layout's state: which page is shown, plus the screenshot state.
class ToolboxLayoutState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(bool homeShown READ homeShown NOTIFY selectedIndexChanged)
    Q_PROPERTY(ombrix::screenshot::ScreenshotController *screenshot READ screenshot CONSTANT)
    Q_PROPERTY(ombrix::app::StartAtLogin *startAtLogin READ startAtLogin CONSTANT)
    Q_PROPERTY(ombrix::screenshot::DesktopSetup *desktopSetup READ desktopSetup CONSTANT)
    // The window service shows the capture in a window of its own (Wayland).
    Q_PROPERTY(bool overlayWindowWanted READ overlayWindowWanted CONSTANT)
public:
    explicit ToolboxLayoutState(QObject *parent = nullptr);
    ~ToolboxLayoutState() override;

    int selectedIndex() const { return m_selectedIndex; }
    bool homeShown() const { return m_selectedIndex == kHomeIndex; }
    screenshot::ScreenshotController *screenshot() const { return m_screenshot; }
    StartAtLogin *startAtLogin() const { return m_startAtLogin; }
    screenshot::DesktopSetup *desktopSetup() const { return m_desktopSetup; }

    bool overlayWindowWanted() const;
    // Hands the overlay's own window to the window service.
    Q_INVOKABLE void takeOverlayWindow(QWindow *window);

    // Switches the page; out-of-range indexes are ignored.
    Q_INVOKABLE void onNavigate(int index);
    Q_INVOKABLE QRectF canvasRectFor(double windowWidth, double windowHeight) const
    {
        return canvasRect(windowWidth, windowHeight);
    }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void selectedIndexChanged();

private:
    int m_selectedIndex = kHomeIndex;
    screenshot::ScreenshotController *m_screenshot;
    StartAtLogin *m_startAtLogin;
    screenshot::DesktopSetup *m_desktopSetup;
};

} // namespace ombrix::app
