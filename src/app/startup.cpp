#include "startup.h"

#include "common/clock.h"
#include "common/diag.h"
#include "platform/capture_service.h"
#include "platform/display_geometry.h"
#include "platform/hotkey_service.h"
#include "platform/platform_services.h"
#include "platform/services.h"
#include "platform/window_service.h"
#include "instance_channel.h"
#include "platform/session.h"
#include "screenshot/capture_requests.h"
#include "screenshot/host_channels.h"
#include "single_instance.h"
#include "update_check.h"

#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace ombrix::app {

using platform::Services;
using platform::WindowService;

int runStartupSequence(const StartupSteps &s)
{
    if (!s.ensureSingleInstance())
        return 0;
    try {
        s.configureUpdateService();
        s.checkUpdate();
        s.initWindowService();
        s.applyTaskbarIcon();
        s.unregisterAllHotkeys();
        s.waitUntilReadyToShow();
    } catch (const std::exception &e) {
        diag("启动失败: ", e.what());
        return 1;
    }
    return s.runUserInterface();
}

QString chooseTaskbarIcon(const QString &executableDir, const std::function<bool(const QString &)> &exists)
{
    const QString beside = QDir(executableDir).filePath(QStringLiteral("app_icon.ico"));
    const QString devTree = QStringLiteral("windows/runner/resources/app_icon.ico");
    const QString chosen = exists(beside) ? beside : devTree;
    return exists(chosen) ? chosen : QString();
}

int loadBundledFonts(const QString &dir, const QString &family)
{
    if (QFontDatabase::hasFamily(family))
        return 0;
    int added = 0;
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files);
    for (const QString &name : files) {
        if (QFontDatabase::addApplicationFont(QDir(dir).filePath(name)) >= 0)
            ++added;
    }
    return added;
}

void applyWindowsTaskbarIcon(WindowService &window)
{
    try {
        const QString path = chooseTaskbarIcon(QCoreApplication::applicationDirPath(),
                                               [](const QString &p) { return QFileInfo(p).isFile(); });
        if (!path.isEmpty())
            window.setIcon(path);
    } catch (const std::exception &e) {
        diag("设置任务栏图标失败: ", e.what());
    }
}

void restoreMainWindowSafe(WindowService &w)
{
    try {
        w.setAlwaysOnTop(false);
        w.setFullScreen(false);
        w.setTitleBarStyle(platform::TitleBarStyle::Normal, true);
        w.setHasShadow(true);
        w.setResizable(true);
        w.setMaximizable(true);
        w.setMinimizable(true);
        w.setTitle(QString::fromUtf8(kAppTitle));
        if (w.isMinimized())
            w.restore();
        w.show();
        w.focus();
    } catch (const std::exception &e) {
        diag("恢复主窗口失败: ", e.what());
    }
}

void onWindowReady(WindowService &window)
{
    window.setAspectRatio(kWindowAspectRatio);
    restoreMainWindowSafe(window);
    // A capture asked for before the window existed (started by the capture
    // command) runs now.
    screenshot::CaptureRequests::instance().setReady(true);
}

namespace {

// Qt ends the process (abort, no line of ours) when the chosen platform plugin
// is missing or cannot connect, e.g. QT_QPA_PLATFORM=wayland without a
// compositor. Until the toolkit is up, such an end is our start-up failure.
QtMessageHandler g_previousHandler = nullptr;

void startupFatalHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        if (g_previousHandler)
            g_previousHandler(type, context, message);
        else
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return;
    }
    QString reason = message.simplified();
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        reason = QStringLiteral("the Qt platform \"%1\" could not start: %2")
                     .arg(QString::fromLocal8Bit(platform), reason);
    diag("启动失败: ", reason);
    std::_Exit(1);
}

} // namespace

int runMain(int argc, char **argv)
{
    // The capture command: the running copy captures and this one ends. The
    // launch's activation token goes along so the overlay may take the focus.
    const bool captureCommand = hasCaptureArgument(argc, argv);
    const QString activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (captureCommand && sendCaptureRequest(instanceSocketPath(), activationToken, 2000))
        return 0;
    platform::preferNativeWaylandPlatform();
    platform::chooseRenderLoop();
    // Black-box tests may start the program on a date of their own.
    pinTodayFromEnvironment();

    // Step 1: the toolkit, so platform services work before the UI runs.
    // QApplication: file dialogs fall back to the widgets dialog where the desktop has none.
    g_previousHandler = qInstallMessageHandler(startupFatalHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(g_previousHandler);
    QGuiApplication::setApplicationName(QStringLiteral("Ombrix Toolbox"));
    QGuiApplication::setOrganizationName(QStringLiteral("Ombrix"));
    QGuiApplication::setDesktopFileName(QStringLiteral("ombrix-toolbox"));
    // The host's own icon, kept when no taskbar icon file is found.
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icon/ombrix-toolbox.png")));
    // Windows has no Roboto: the copy deployed beside the program, before the
    // Material style picks its font.
    loadBundledFonts(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fonts")),
                     QStringLiteral("Roboto"));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    // X11, Wayland or Win32 services; on any other Qt platform (offscreen,
    // minimal) there is no global hotkey or screen copy: say so and stop.
    platform::PlatformServices services;
    try {
        services = platform::createPlatformServices(QGuiApplication::platformName());
    } catch (const std::exception &e) {
        diag("启动失败: ", e.what());
        return 1;
    }
    WindowService &windowService = *services.window;
    Services::setWindow(services.window.get());
    Services::setHotkeys(services.hotkeys.get());
    platform::setDisplayGeometry(services.displayGeometry.get());
    platform::setCaptureService(services.capture.get());
    struct Uninstall {
        ~Uninstall()
        {
            Services::setWindow(nullptr);
            Services::setHotkeys(nullptr);
            platform::setDisplayGeometry(nullptr);
            platform::setCaptureService(nullptr);
        }
    } uninstall;
    // Connections and the authorisation check now, so the key press only copies.
    if (services.capture)
        services.capture->prepare(nullptr);
    QQmlApplicationEngine engine;

    InstanceChannel channel;
    QObject::connect(&channel, &InstanceChannel::captureRequested, &channel,
                     [](const QString &token) { screenshot::CaptureRequests::instance().request(token); });
    StartupSteps steps;
    steps.ensureSingleInstance = [&] {
        if (!ensureSingleInstance()) {
            // A copy that is still starting: its door opens in a moment.
            if (captureCommand)
                sendCaptureRequest(instanceSocketPath(), activationToken, 10000);
            return false;
        }
        if (!channel.listen(instanceSocketPath()))
            diag("截图命令通道失败: ", channel.errorString());
        if (captureCommand)
            screenshot::CaptureRequests::instance().request(activationToken);
        return true;
    };
    steps.configureUpdateService = [] { configureUpdateService(); };
    steps.checkUpdate = [] { checkUpdate(); };
    steps.initWindowService = [&] { windowService.ensureInitialized(); };
    steps.applyTaskbarIcon = [&] { applyWindowsTaskbarIcon(windowService); };
    steps.unregisterAllHotkeys = [&] {
        if (auto *hotkeys = Services::hotkeys())
            hotkeys->unregisterAll();
    };
    steps.waitUntilReadyToShow = [&] {
        platform::WindowOptions options;
        options.width = 900;
        options.height = 580;
        options.center = true;
        options.minimumWidth = 700;
        options.minimumHeight = 450;
        options.title = QString::fromUtf8(kAppTitle);
        windowService.waitUntilReadyToShow(options, [&] { onWindowReady(windowService); });
    };
    steps.runUserInterface = [&] {
        screenshot::registerHostChannels();
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.load(QUrl(QStringLiteral("qrc:/Ombrix/App/Main.qml")));
        auto *window = engine.rootObjects().isEmpty()
            ? nullptr
            : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        if (!window) {
            diag("启动失败: ", "the main window could not be created");
            return 1;
        }
        windowService.attachWindow(window);
        return QGuiApplication::exec();
    };
    return runStartupSequence(steps);
}

} // namespace ombrix::app
