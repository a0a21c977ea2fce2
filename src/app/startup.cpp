#include "startup.h"

#include "common/diag.h"
#include "platform/display_geometry.h"
#include "platform/hotkey_service.h"
#include "platform/x11/x11_display_geometry.h"
#include "platform/x11/x11_hotkey_service.h"
#include "platform/services.h"
#include "platform/window_service.h"
#include "platform/x11/x11_window_service.h"
#include "screenshot/host_channels.h"
#include "single_instance.h"
#include "update_check.h"

#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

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
}

int runMain(int argc, char **argv)
{
    // Step 1: the toolkit, so platform services work before the UI runs.
    // QApplication: file dialogs fall back to the widgets dialog where the desktop has none.
    QApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Ombrix Toolbox"));
    QGuiApplication::setOrganizationName(QStringLiteral("Ombrix"));
    QGuiApplication::setDesktopFileName(QStringLiteral("ombrix-toolbox"));
    // The host's own icon, kept when no taskbar icon file is found.
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icon/ombrix-toolbox.png")));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    platform::X11WindowService windowService;
    Services::setWindow(&windowService);
    platform::X11HotkeyService hotkeyService;
    Services::setHotkeys(&hotkeyService);
    platform::X11DisplayGeometry displayGeometry;
    platform::setDisplayGeometry(&displayGeometry);
    QQmlApplicationEngine engine;

    StartupSteps steps;
    steps.ensureSingleInstance = [] { return ensureSingleInstance(); };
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
