#include "screenshot_controller.h"

#include "capture_requests.h"
#include "common/diag.h"
#include "common/memory_release.h"
#include "common/step_timing.h"
#include "platform/desktop_picture.h"
#include "platform/device_capture_service.h"
#include "platform/display_geometry.h"
#include "platform/portal_capture_service.h"
#include "hotkey_service.h"
#include "hotkey_settings.h"
#include "platform/platform_services.h"
#include "platform/screen_device.h"
#include "services.h"
#include "window_service.h"

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QThreadPool>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <stdexcept>

namespace ombrix::screenshot {

namespace {

constexpr int kMenuRetryWaitMs = 40;
constexpr int kMenuClosedWaitMs = 80;
constexpr int kRouteWaitMs = 20;
constexpr int kFocusWaitMs = 120;
constexpr int kReleaseWaitMs = 400;
constexpr int kFrameReleaseWaitMs = 10000;
constexpr double kMainAspect = 1.5555555555555556;

// Open Qt Quick popups (Popup, Dialog, Menu, a ComboBox's list) of a window,
// found by their type name so no private header is needed.
bool isPopup(const QObject *o)
{
    for (const QMetaObject *m = o->metaObject(); m; m = m->superClass())
        if (qstrcmp(m->className(), "QQuickPopup") == 0)
            return true;
    return false;
}

struct OpenPopup {
    QObject *popup;
    double z;
    int order;
};

void collectPopups(QQuickItem *item, QSet<QObject *> &found, QQuickItem *&overlayItem)
{
    if (!overlayItem && qstrcmp(item->metaObject()->className(), "QQuickOverlay") == 0)
        overlayItem = item;
    // A popup is a plain QObject owned by the item it is declared in.
    for (QObject *child : item->children())
        if (isPopup(child))
            found.insert(child);
    for (QQuickItem *child : item->childItems())
        collectPopups(child, found, overlayItem);
}

QList<OpenPopup> openPopups(QQuickWindow *window)
{
    QList<OpenPopup> out;
    if (!window || !window->contentItem())
        return out;
    QSet<QObject *> found;
    QQuickItem *overlayItem = nullptr;
    collectPopups(window->contentItem(), found, overlayItem);
    // Popups of an ApplicationWindow belong to the window itself.
    for (QObject *o : window->findChildren<QObject *>(Qt::FindDirectChildrenOnly))
        if (isPopup(o))
            found.insert(o);
    for (QObject *o : std::as_const(found))
        if (o->property("opened").toBool())
            out.push_back({o, o->property("z").toDouble(), -1});
    // Stacking among equal z follows the popup items' order in the overlay.
    if (overlayItem) {
        const QList<QQuickItem *> stack = overlayItem->childItems();
        for (auto &p : out) {
            auto *content = qvariant_cast<QQuickItem *>(p.popup->property("contentItem"));
            QQuickItem *popupItem = content ? content->parentItem() : nullptr;
            p.order = popupItem ? int(stack.indexOf(popupItem)) : -1;
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const OpenPopup &a, const OpenPopup &b) {
        return a.z != b.z ? a.z < b.z : a.order < b.order;
    });
    return out;
}

// A QFlags property read through QVariant: the flags type does not always
// convert to int, but it is stored as one.
int flagsValue(const QVariant &v)
{
    bool ok = false;
    const int direct = v.toInt(&ok);
    if (ok)
        return direct;
    if (v.isValid() && v.metaType().sizeOf() == int(sizeof(int)))
        return *static_cast<const int *>(v.constData());
    return 0;
}

enum class CloseResult { NothingOpen, Closed, Refused };

// Closes the topmost popup the way Escape would; one that does not close on
// Escape refuses.
CloseResult closeTopmostPopup(QQuickWindow *window)
{
    const QList<OpenPopup> open = openPopups(window);
    if (open.isEmpty())
        return CloseResult::NothingOpen;
    QObject *top = open.back().popup;
    constexpr int kCloseOnEscape = 0x10;
    if (!(flagsValue(top->property("closePolicy")) & kCloseOnEscape))
        return CloseResult::Refused;
    if (!QMetaObject::invokeMethod(top, "close"))
        throw std::runtime_error("the popup did not accept close()");
    return top->property("opened").toBool() ? CloseResult::Refused : CloseResult::Closed;
}

// For the latency benches: the next expose and frame of every window shown.
class FirstFrameMarks : public QObject {
public:
    static void watch()
    {
        if (!lcSteps().isDebugEnabled())
            return;
        static FirstFrameMarks *marks = new FirstFrameMarks(qApp);
        for (QWindow *w : QGuiApplication::topLevelWindows()) {
            auto *qw = qobject_cast<QQuickWindow *>(w);
            if (!qw || !qw->isVisible())
                continue;
            qw->removeEventFilter(marks);
            qw->installEventFilter(marks);
            const QByteArray who = qw->objectName().toUtf8();
            once(qw, &QQuickWindow::afterAnimating, "polish", who);
            once(qw, &QQuickWindow::beforeFrameBegin, "frame begin", who);
            once(qw, &QQuickWindow::beforeSynchronizing, "sync", who);
            once(qw, &QQuickWindow::afterSynchronizing, "synced", who);
            once(qw, &QQuickWindow::beforeRendering, "render", who);
            once(qw, &QQuickWindow::afterRendering, "rendered", who);
            once(qw, &QQuickWindow::afterRenderPassRecording, "recorded", who);
            once(qw, &QQuickWindow::frameSwapped, "frame swapped", who);
        }
    }

    template <typename Signal>
    static void once(QQuickWindow *w, Signal signal, const char *what, const QByteArray &who)
    {
        auto conn = std::make_shared<QMetaObject::Connection>();
        const QByteArray name = QByteArray(what) + (who.isEmpty() ? QByteArray() : " " + who);
        *conn = QObject::connect(w, signal, w, [conn, name] {
            markStep(name.constData());
            QObject::disconnect(*conn);
        }, Qt::DirectConnection);
    }

protected:
    using QObject::QObject;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Expose) {
            markStep("expose");
            o->removeEventFilter(this);
        }
        return false;
    }
};

} // namespace

ScreenshotController::ScreenshotController(QObject *parent)
    : QObject(parent), m_settingsFile(defaultHotkeyConfigFile()), m_tempRoot(QDir::tempPath())
{
    connect(&CaptureRequests::instance(), &CaptureRequests::captureRequested, this,
            [this] { startCapture(); });
}

ScreenshotController::~ScreenshotController()
{
    if (m_ownHotkeys && platform::Services::hotkeys() == m_ownHotkeys.get())
        platform::Services::setHotkeys(nullptr);
}

int ScreenshotController::hotkeyIndex() const { return screenshot::hotkeyIndex(m_hotkeyType); }

QStringList ScreenshotController::hotkeyLabels() const { return screenshot::hotkeyLabels(); }

QVariant ScreenshotController::capturedImageVariant() const
{
    return m_capturedImage.isNull() ? QVariant() : QVariant::fromValue(m_capturedImage);
}

void ScreenshotController::setHotkeyMenuOpen(bool open)
{
    if (m_hotkeyMenuOpen == open)
        return;
    m_hotkeyMenuOpen = open;
    emit hotkeyMenuOpenChanged();
}

void ScreenshotController::setHotkeyType(const QString &value)
{
    m_hotkeyType = value;
    // Emitted even for the same value so the drop-down shows it again.
    emit hotkeyTypeChanged();
}

platform::DisplayGeometryService *ScreenshotController::geometry()
{
    return m_geometry ? m_geometry : platform::displayGeometry();
}

platform::CaptureService *ScreenshotController::captureService()
{
    if (m_service)
        return m_service;
    if (auto *installed = platform::captureService())
        return installed;
    if (!m_ownService) {
        m_ownService = platform::createCaptureService();
        if (m_ownService)
            m_ownService->prepare(nullptr);
    }
    return m_ownService.get();
}

void ScreenshotController::setScreenDevice(ScreenDevice *device)
{
    m_device = device;
    m_ownService = std::make_unique<platform::DeviceCaptureService>(
        QStringLiteral("device"), [this] { return m_device; }, [this] { return geometry(); });
    m_service = m_ownService.get();
}

void ScreenshotController::setDesktopPictureSource(platform::DesktopPictureSource *source)
{
    auto portal = std::make_unique<platform::PortalCaptureService>(source);
    if (m_outputs)
        portal->setOutputSource(m_outputs);
    m_ownService = std::move(portal);
    m_service = m_ownService.get();
}

void ScreenshotController::setOutputSource(std::function<QList<OutputInfo>()> outputs)
{
    m_outputs = std::move(outputs);
    if (auto *portal = dynamic_cast<platform::PortalCaptureService *>(m_ownService.get()))
        portal->setOutputSource(m_outputs);
}

QQuickWindow *ScreenshotController::popupWindow() const
{
    if (m_popupWindow)
        return m_popupWindow;
    auto *ws = platform::Services::window();
    return ws ? qobject_cast<QQuickWindow *>(ws->window()) : nullptr;
}

// ---- hotkey -------------------------------------------------------------

QString ScreenshotController::loadHotkeyType() const { return screenshot::loadHotkeyType(m_settingsFile); }

void ScreenshotController::saveHotkeyType(const QString &value)
{
    try {
        if (auto error = screenshot::saveHotkeyType(m_settingsFile, value))
            diag("保存热键设置失败: ", *error);
    } catch (const std::exception &e) {
        diag("保存热键设置失败: ", std::string_view(e.what()));
    }
}

void ScreenshotController::registerScreenshotHotkey(const QString &value)
{
    auto *hotkeys = platform::Services::hotkeys();
    if (!hotkeys && (m_ownHotkeys = platform::createHotkeyService())) {
        // No service installed by start-up: bring the platform's own, so the
        // hotkey works wherever the layout runs.
        platform::Services::setHotkeys(m_ownHotkeys.get());
        hotkeys = m_ownHotkeys.get();
    }
    if (!hotkeys)
        throw std::runtime_error("no global hotkey service");
    // A desktop portal answers after this call has returned.
    hotkeys->setFailureHandler([](const std::string &why) { diag("注册热键失败: ", why); });
    hotkeys->unregisterAll();
    const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    QPointer<ScreenshotController> self(this);
    hotkeys->registerHotKey(hotKeyFor(value, id), [self] {
        if (self)
            self->startCapture();
    });
}

void ScreenshotController::updateHotkey(const QString &value)
{
    registerScreenshotHotkey(value);
    saveHotkeyType(value);
    setHotkeyType(value);
}

void ScreenshotController::initGlobalHotkeys()
{
    setHotkeyType(loadHotkeyType());
    try {
        registerScreenshotHotkey(m_hotkeyType);
    } catch (const std::exception &e) {
        // Nothing above QML could take it: say so, keep the loaded choice shown.
        diag("注册热键失败: ", std::string_view(e.what()));
    }
}

void ScreenshotController::chooseHotkey(int index)
{
    if (index < 0 || index >= int(kHotkeyChoices.size()))
        return;
    setHotkeyMenuOpen(false);
    try {
        updateHotkey(QString::fromLatin1(kHotkeyChoices[std::size_t(index)].value));
    } catch (const std::exception &e) {
        diag("注册热键失败: ", std::string_view(e.what()));
        // The drop-down goes back to the choice still shown.
        emit hotkeyTypeChanged();
    }
}

void ScreenshotController::closeHotkeyMenuIfOpen(std::function<void()> done)
{
    if (!m_hotkeyMenuOpen) {
        if (done)
            done();
        return;
    }
    closeNextMenuLayer(0, std::move(done));
}

void ScreenshotController::closeNextMenuLayer(int attempt, std::function<void()> done)
{
    auto finish = [this, done] {
        setHotkeyMenuOpen(false);
        QTimer::singleShot(kMenuClosedWaitMs, this, [done] {
            if (done)
                done();
        });
    };
    if (attempt >= 2) {
        finish();
        return;
    }
    CloseResult result;
    try {
        result = closeTopmostPopup(popupWindow());
    } catch (const std::exception &e) {
        diag("关闭热键菜单失败: ", std::string_view(e.what()));
        finish();
        return;
    }
    if (result != CloseResult::Closed) {
        finish();
        return;
    }
    QTimer::singleShot(kMenuRetryWaitMs, this,
                       [this, attempt, done] { closeNextMenuLayer(attempt + 1, done); });
}

// ---- capture ------------------------------------------------------------

void ScreenshotController::startCapture()
{
    // A press while an earlier one is still in its steps is ignored as well.
    if (m_isCapturing || m_attemptRunning)
        return;
    markStep("start");
    m_attemptRunning = true;
    closeHotkeyMenuIfOpen([this] { runCaptureSteps(); });
}

void ScreenshotController::runCaptureSteps()
{
    try {
        auto *ws = platform::Services::window();
        if (!ws)
            throw std::runtime_error("no window service");
        m_wasResizable = ws->isResizable();
        m_wasMaximizable = ws->isMaximizable();
        m_wasMinimizable = ws->isMinimizable();
    } catch (const std::exception &e) {
        failCapture(QString::fromUtf8(e.what()));
        return;
    }
    platform::CaptureService *service = captureService();
    if (!service) {
        captureArrived(platform::CaptureResult::failed(platform::CaptureFailure::Kind::Unavailable,
                                                       QStringLiteral("no screen capture on this platform")));
        return;
    }
    QPointer<ScreenshotController> self(this);
    markStep("capture asked");
    service->capture([self](platform::CaptureResult result) {
        if (self)
            self->captureArrived(std::move(result));
    });
}

void ScreenshotController::captureArrived(platform::CaptureResult result)
{
    using Kind = platform::CaptureFailure::Kind;
    markStep("pixels");
    if (!result.ok()) {
        const platform::CaptureFailure failure = result.failure;
        if (failure.kind == Kind::Failed) {
            failCapture(failure.text);
        } else {
            // Refused or not there: nothing has been changed, so the window
            // stays as the user left it.
            diag("Direct Capture Error: ", failure.text);
            endAttempt();
        }
        emit captureFailed(int(failure.kind), failure.text);
        return;
    }
    const QRectF l = result.display.logical;
    const DisplayRect rect{l.left(), l.top(), l.left() + l.width(), l.top() + l.height()};
    QImage image = std::move(result.display.picture);
    QString path;
    try {
        // The file itself is written while the overlay shows (it reads the
        // pixels from memory): the PNG encoding is the slowest step here.
        path = captureFilePath(privateCaptureDirectory(m_tempRoot), QDateTime::currentMSecsSinceEpoch());
    } catch (const std::exception &e) {
        failCapture(QString::fromUtf8(e.what()));
        return;
    }
    closeOverlayRoutesAfterCapture([this, path, image, rect] { showOverlay(path, image, rect); });
}

void ScreenshotController::showOverlay(const QString &path, const QImage &image, const DisplayRect &rect)
{
    auto *ws = platform::Services::window();
    if (!ws || !ws->window()) {
        // The layout is no longer on screen: leave the window as it is; the
        // capture file is still written.
        try {
            writePrivateFile(path, encodePngFast(image));
        } catch (const std::exception &e) {
            diag("Direct Capture Error: ", std::string_view(e.what()));
        }
        endAttempt();
        return;
    }
    m_capturePath = path;
    m_capturedImage = image;
    m_captureDisplaySize = QSizeF(rect.width(), rect.height());
    m_isCapturing = true;
    markStep("overlay items");
    emit captureChanged();
    markStep("items made");
    try {
        const platform::Bounds bounds{rect.left, rect.top, rect.width(), rect.height()};
        ws->keepScreenUntilDrawn(bounds);
        ws->setAlwaysOnTop(true);
        ws->setSkipTaskbar(true);
        ws->setFullScreen(false);
        ws->setAspectRatio(0);
        ws->setTitleBarStyle(platform::TitleBarStyle::Hidden, false);
        ws->setResizable(false);
        ws->setMaximizable(false);
        ws->setMinimizable(false);
        ws->setHasShadow(false);
        // Twice: a window manager may adjust the first request while the
        // frame is being removed.
        ws->setBounds(bounds);
        ws->setBounds(bounds);
        ws->show();
        ws->focus();
        markStep("shown");
        FirstFrameMarks::watch();
    } catch (const std::exception &e) {
        failCapture(QString::fromUtf8(e.what()));
        return;
    }
    writeCaptureFileThenEnd(path, image);
}

void ScreenshotController::writeCaptureFileThenEnd(const QString &path, const QImage &image)
{
    QPointer<ScreenshotController> self(this);
    // The pool is waited for when the application ends, so a write under way
    // is finished rather than cut.
    QThreadPool::globalInstance()->start([self, path, image] {
        QString error;
        try {
            writePrivateFile(path, encodePngFast(image));
            removeEarlierCaptureFiles(path);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, error] {
                if (!self)
                    return;
                if (!error.isEmpty())
                    self->failCapture(error);
                else
                    self->endAttempt();
            },
            Qt::QueuedConnection);
    });
}

void ScreenshotController::failCapture(const QString &text)
{
    diag("Direct Capture Error: ", text);
    cancelCapture([this] { endAttempt(); });
}

void ScreenshotController::endAttempt()
{
    m_attemptRunning = false;
    emit captureAttemptFinished();
    // The capture file may be written after the overlay has closed (a slow
    // disk, a quick Escape): the release skipped then happens now.
    if (!m_isCapturing)
        releaseWhenIdle();
}

void ScreenshotController::closeOverlayRoutesAfterCapture(std::function<void()> done)
{
    closeNextOverlayRoute(std::move(done));
}

void ScreenshotController::closeNextOverlayRoute(std::function<void()> done)
{
    CloseResult result;
    try {
        result = closeTopmostPopup(popupWindow());
    } catch (const std::exception &e) {
        diag("截图后关闭弹窗失败: ", std::string_view(e.what()));
        result = CloseResult::Refused;
    }
    if (result != CloseResult::Closed) {
        if (done)
            done();
        return;
    }
    QTimer::singleShot(kRouteWaitMs, this, [this, done] { closeNextOverlayRoute(done); });
}

void ScreenshotController::releaseWhenIdle()
{
    // Once the overlay's items and its picture's texture are gone (a few
    // frames after the window is restored), script wrappers may still hold
    // the frame until the next collection, and the allocator keeps freed
    // pages: both are handed back while the user is elsewhere. Skipped when
    // another capture has begun meanwhile.
    QTimer::singleShot(kReleaseWaitMs, this, [this] {
        if (m_isCapturing || m_attemptRunning)
            return;
        if (QQmlEngine *engine = qmlEngine(parent()))
            engine->collectGarbage();
        releaseFreeMemory();
    });
    // The frames kept for the next capture (its pixel memory, the screen
    // copy's block and shared pages) make captures in quick succession as
    // fast as the first; they go once the user has stopped capturing.
    if (!m_frameRelease) {
        m_frameRelease = new QTimer(this);
        m_frameRelease->setSingleShot(true);
        m_frameRelease->setInterval(kFrameReleaseWaitMs);
        connect(m_frameRelease, &QTimer::timeout, this, [this] {
            if (m_isCapturing || m_attemptRunning)
                return;
            if (platform::CaptureService *service = captureService())
                service->releaseIdleMemory();
            releaseSpareCaptureMemory();
            releaseFreeMemory();
        });
    }
    m_frameRelease->start();
}

void ScreenshotController::cancelCapture() { cancelCapture(nullptr); }

void ScreenshotController::cancelCapture(std::function<void()> done)
{
    if (m_isCapturing || !m_capturedImage.isNull()) {
        m_isCapturing = false;
        m_capturedImage = QImage();
        emit captureChanged();
    }
    auto finish = [this, done] {
        emit captureRestored();
        releaseWhenIdle();
        if (done)
            done();
    };
    auto *ws = platform::Services::window();
    try {
        if (!ws)
            throw std::runtime_error("no window service");
        ws->setAlwaysOnTop(false);
        ws->setFullScreen(false);
        ws->setTitleBarStyle(platform::TitleBarStyle::Normal, true);
        ws->setHasShadow(true);
        ws->setResizable(m_wasResizable);
        ws->setMaximizable(m_wasMaximizable);
        ws->setMinimizable(m_wasMinimizable);
        ws->setSkipTaskbar(false);
        ws->setAspectRatio(kMainAspect);
        ws->setBounds(platform::Bounds{80, 80, 900, 580});
        ws->show();
        if (ws->isMinimized())
            ws->restore();
    } catch (const std::exception &e) {
        diag("Restore Error: ", std::string_view(e.what()));
        finish();
        return;
    }
    QTimer::singleShot(kFocusWaitMs, this, [ws, finish] {
        try {
            // The service may have been swapped while we waited.
            if (platform::Services::window() == ws)
                ws->focus();
        } catch (const std::exception &e) {
            diag("Restore Error: ", std::string_view(e.what()));
        }
        finish();
    });
}

} // namespace ombrix::screenshot
