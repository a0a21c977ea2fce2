/*
 * Takes screenshots from KWin over D-Bus, with the picture's description in the method reply and
 * its pixels in a pipe. capture() asks for the active output's name, then shoot() makes the pipe,
 * keeps the running state in m_shot and sends the call. The reply handler and readPipe() may
 * finish in either order, so both call checkShotComplete(), which builds the image once both
 * halves are in. Results, errors and timeouts end in finishShot(), which also starts a capture
 * held back in m_afterShot. prepare() sends a 1 x 1 shot down the same path.
 */
#include "wayland/kwin_screenshot2.h"

#include "common/step_timing.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace ombrix::platform {

namespace {

const QString kService = QStringLiteral("org.kde.KWin");
const QString kPath = QStringLiteral("/org/kde/KWin/ScreenShot2");
const QString kInterface = QStringLiteral("org.kde.KWin.ScreenShot2");
// A pipe larger than the default 64 KiB: fewer wake-ups while KWin writes.
constexpr int kPipeBytes = 1 << 20;

// These errors mean that the service, object or method does not exist, so the failure is reported
// as Unavailable; other errors, save a refused authorisation, count as a Failed attempt.
bool notThere(const QString &errorName)
{
    return errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
           errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
           errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
           errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

} // namespace

QImage kwinRawPicture(QByteArray bytes, const QVariantMap &reply, QString *why)
{
    const QString type = reply.value(QStringLiteral("type")).toString();
    const int width = reply.value(QStringLiteral("width")).toInt();
    const int height = reply.value(QStringLiteral("height")).toInt();
    const qsizetype stride = reply.value(QStringLiteral("stride")).toLongLong();
    const int format = reply.value(QStringLiteral("format")).toInt();
    if (!type.isEmpty() && type != QLatin1String("raw")) {
        *why = QStringLiteral("KWin answered a picture of type \"%1\"").arg(type);
        return {};
    }
    // Four bytes is the smallest pixel of the accepted formats, so a width of 1920 needs a stride
    // of at least 7680; the upper bound, 122880 there, rejects absurd values before they enter the
    // size calculation.
    if (width <= 0 || height <= 0 || stride < qsizetype(width) * 4 || stride > qsizetype(width) * 64) {
        *why = QStringLiteral("KWin answered %1 x %2 with stride %3").arg(width).arg(height).arg(stride);
        return {};
    }
    // The number is used as a QImage::Format value directly; only these six 32-bit formats pass,
    // which is what makes the four bytes per pixel assumed above hold.
    const auto fmt = QImage::Format(format);
    if (fmt != QImage::Format_RGB32 && fmt != QImage::Format_ARGB32 && fmt != QImage::Format_ARGB32_Premultiplied &&
        fmt != QImage::Format_RGBX8888 && fmt != QImage::Format_RGBA8888 &&
        fmt != QImage::Format_RGBA8888_Premultiplied) {
        *why = QStringLiteral("KWin answered pixel format %1").arg(format);
        return {};
    }
    // Computed in qsizetype, as stride is one, so the product is not limited to int. Surplus bytes
    // are accepted, missing ones are not: the image below reads straight from this buffer.
    const qsizetype needed = stride * height;
    if (bytes.size() < needed) {
        *why = QStringLiteral("short read from KWin's pipe: %1 of %2 bytes").arg(bytes.size()).arg(needed);
        return {};
    }
    // The picture keeps the read buffer: no copy for the 32-bit formats.
    auto *owned = new QByteArray(std::move(bytes));
    // QImage does not own memory passed to it, so the cleanup function deletes the heap-held array
    // when the last image sharing the data goes.
    QImage wrapped(reinterpret_cast<const uchar *>(owned->constData()), width, height, stride, fmt,
                   [](void *p) { delete static_cast<QByteArray *>(p); }, owned);
    // The other four formats are converted to ARGB32, which makes a new image; the read buffer is
    // then freed with `wrapped`.
    if (fmt == QImage::Format_RGB32 || fmt == QImage::Format_ARGB32)
        return wrapped;
    return wrapped.convertToFormat(QImage::Format_ARGB32);
}

// The state of one running shot, from the pipe's creation to finishShot(). The notifier and timer
// have no QObject parent, so this struct alone owns them and the read end.
struct KWinScreenShot2::Shot {
    int fd = -1;
    QSocketNotifier *notifier = nullptr;
    QTimer *timer = nullptr;
    QByteArray bytes;
    // Bytes really read; bytes.size() is only the room allocated, and is cut down to this count
    // before the picture is made.
    qsizetype filled = 0;
    bool eof = false;
    bool replied = false;
    QVariantMap reply;
    QString outputName;
    std::function<void(CaptureResult)> done;
    // The notifier goes before the descriptor is closed, so it never watches a closed or reused
    // number.
    ~Shot()
    {
        delete notifier;
        delete timer;
        if (fd >= 0)
            ::close(fd);
    }
};

KWinScreenShot2::KWinScreenShot2(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(std::move(bus)) {}

// Defined here because unique_ptr needs the complete Shot to delete it. A shot still running is
// dropped without its callback being called.
KWinScreenShot2::~KWinScreenShot2() = default;

void KWinScreenShot2::prepare(std::function<void(bool, const QString &)> ready)
{
    auto answer = [ready](bool usable, const QString &why) {
        if (ready)
            ready(usable, why);
    };
    if (!m_bus.isConnected()) {
        answer(false, QString());
        return;
    }
    // Reading the Version property is a cheap test for the interface; the value itself is not
    // used, only whether the call fails.
    auto get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                              QStringLiteral("Get"));
    get << kInterface << QStringLiteral("Version");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get, 3000), this);
    QPointer<KWinScreenShot2> self(this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [self, answer](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (!self)
            return;
        if (w->isError()) {
            // Not KWin, or a KWin without the interface.
            answer(false, QString());
            return;
        }
        // m_shot holds a single shot, so starting the check now would replace the running capture;
        // its own result will tell whether KWin allows it.
        if (self->m_shot) { // a capture is already under way
            answer(true, QString());
            return;
        }
        // Set before shoot(), so that a capture() called while the check runs is queued instead of
        // refused.
        self->m_checking = true;
        self->shoot(QStringLiteral("CaptureArea"), {0, 0, 1u, 1u},
                    [self, answer](CaptureResult r) {
                        if (self)
                            self->m_checking = false;
                        // Only a missing interface or a refused authorisation makes the service
                        // unusable. A timeout or a bad picture in the check still answers true, as
                        // a later capture may work.
                        if (!r.ok() && r.failure.kind == CaptureFailure::Kind::Unavailable)
                            answer(false, r.failure.text);
                        else
                            answer(true, QString());
                    },
                    QString());
    });
}

void KWinScreenShot2::capture(std::function<void(CaptureResult)> done)
{
    // Refused while a real shot runs, one is queued behind the check, or the output's name is
    // still being asked for. The check's own shot does not count.
    if ((m_shot && !m_checking) || m_afterShot || m_asking) {
        done(CaptureResult::failed(CaptureFailure::Kind::Failed, QStringLiteral("a screenshot is already being taken")));
        return;
    }
    // The output's name first, so the picture and the rectangle are the
    // same output's; CaptureActiveScreen when KWin does not say.
    auto call = QDBusMessage::createMethodCall(kService, QStringLiteral("/KWin"), QStringLiteral("org.kde.KWin"),
                                               QStringLiteral("activeOutputName"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 1000), this);
    QPointer<KWinScreenShot2> self(this);
    m_asking = true;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [self, done](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (!self)
            return;
        self->m_asking = false;
        markStep("output named");
        QDBusPendingReply<QString> reply = *w;
        // A failed or late answer is treated like an empty name and leads to CaptureActiveScreen,
        // so this query cannot fail the capture by itself.
        const QString name = reply.isError() ? QString() : reply.value();
        auto shoot = [self, done, name] {
            if (!self)
                return;
            if (name.isEmpty())
                self->shoot(QStringLiteral("CaptureActiveScreen"), {}, done, QString());
            else
                self->shoot(QStringLiteral("CaptureScreen"), {name}, done, name);
        };
        // The start-up check may still be reading its 1 x 1 shot.
        if (self->m_shot)
            self->m_afterShot = shoot;
        else
            shoot();
    });
}

// Starts one shot and expects m_shot to be free. `leading` holds the method's own arguments, which
// go before the options and the pipe's write end. `done` is called at once if no pipe can be made,
// otherwise through finishShot().
void KWinScreenShot2::shoot(const QString &method, const QVariantList &leading,
                            std::function<void(CaptureResult)> done, const QString &outputName)
{
    using Kind = CaptureFailure::Kind;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        done(CaptureResult::failed(Kind::Failed, QStringLiteral("cannot make a pipe: %1").arg(qt_error_string(errno))));
        return;
    }
    // Only our end reads without blocking; KWin's end stays blocking.
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(fds[1], F_SETPIPE_SZ, kPipeBytes);

    m_shot = std::make_unique<Shot>();
    Shot &shot = *m_shot;
    shot.fd = fds[0];
    shot.done = std::move(done);
    shot.outputName = outputName;
    // Zero until a first picture has succeeded; readPipe() then allocates the buffer itself.
    if (m_expectedBytes > 0)
        shot.bytes.resize(m_expectedBytes);
    shot.notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read);
    connect(shot.notifier, &QSocketNotifier::activated, this, [this] { readPipe(); });
    shot.timer = new QTimer;
    shot.timer->setSingleShot(true);
    connect(shot.timer, &QTimer::timeout, this, [this] {
        finishShot(CaptureResult::failed(CaptureFailure::Kind::Failed,
                                         QStringLiteral("KWin's screenshot did not arrive within %1 ms").arg(m_timeoutMs)));
    });
    // This limit covers the reply and the pixels together, so a reply without its data cannot
    // leave the shot open.
    shot.timer->start(m_timeoutMs);

    QVariantMap options;
    options.insert(QStringLiteral("include-cursor"), false);
    options.insert(QStringLiteral("native-resolution"), true);
    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    QVariantList args = leading;
    args << options;
    {
        // Our copy of KWin's end goes once the message has it.
        QDBusUnixFileDescriptor writeEnd(fds[1]);
        ::close(fds[1]);
        args << QVariant::fromValue(writeEnd);
        call.setArguments(args);
    }
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, m_timeoutMs), this);
    // The local message and argument list also hold the write end; they are emptied here so that
    // they do not keep the pipe open.
    call = QDBusMessage();
    args.clear();
    Shot *expected = m_shot.get();
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, expected](QDBusPendingCallWatcher *w) {
        // Error and results are copied out first, because `reply` shares the pending call with the
        // watcher and both are released before they are used.
        QDBusPendingReply<QVariantMap> reply = *w;
        const bool isError = reply.isError();
        const QDBusError error = reply.error();
        const QVariantMap results = isError ? QVariantMap() : reply.value();
        reply = QDBusPendingReply<QVariantMap>();
        // The pending call holds the sent message and with it a copy of
        // KWin's end of the pipe: gone now, so a short write ends in EOF.
        delete w;
        // After a timeout m_shot is empty or holds another shot, and this late reply must not
        // touch it. The pointer is compared, not followed.
        if (m_shot.get() != expected)
            return;
        if (isError) {
            const QString text = QStringLiteral("%1: %2").arg(error.name(), error.message());
            if (error.name().endsWith(QLatin1String(".NoAuthorized")))
                finishShot(CaptureResult::failed(
                    CaptureFailure::Kind::Unavailable,
                    QStringLiteral("KWin does not allow this program its screenshots (%1); an installed .desktop "
                                   "entry with X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2 does")
                        .arg(text)));
            else
                finishShot(CaptureResult::failed(notThere(error.name()) ? CaptureFailure::Kind::Unavailable
                                                                        : CaptureFailure::Kind::Failed,
                                                 QStringLiteral("KWin's screenshot failed: ") + text));
            return;
        }
        markStep("shot answered");
        m_shot->replied = true;
        m_shot->reply = results;
        checkShotComplete();
    });
}

void KWinScreenShot2::readPipe()
{
    if (!m_shot)
        return;
    Shot &shot = *m_shot;
    // Reads until the pipe is empty, at its end or broken; EAGAIN leaves the notifier on for the
    // next data.
    for (;;) {
        // Keeps at least 64 KiB free for each read. An empty buffer becomes 1 MiB; with 1,000,000
        // bytes in it, 48,576 are left and it doubles to 2 MiB.
        if (shot.bytes.size() - shot.filled < 65536)
            shot.bytes.resize(std::max<qsizetype>(shot.bytes.size() * 2, shot.filled + (1 << 20)));
        const ssize_t n = ::read(shot.fd, shot.bytes.data() + shot.filled, size_t(shot.bytes.size() - shot.filled));
        if (n > 0) {
            shot.filled += n;
            continue;
        }
        if (n == 0) {
            shot.eof = true;
            // A pipe at its end stays readable, so the notifier would keep firing while the reply
            // is awaited.
            shot.notifier->setEnabled(false);
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN) {
            shot.eof = true;
            shot.notifier->setEnabled(false);
        }
        break;
    }
    checkShotComplete();
}

void KWinScreenShot2::checkShotComplete()
{
    if (!m_shot || !m_shot->replied)
        return;
    Shot &shot = *m_shot;
    // Missing keys give 0, which skips the wait below and lets kwinRawPicture() reject the reply
    // with a reason.
    const qsizetype needed = shot.reply.value(QStringLiteral("stride")).toLongLong() *
                             shot.reply.value(QStringLiteral("height")).toLongLong();
    // Complete as soon as the picture is in; without waiting for the end of
    // the pipe, which comes when KWin closes its end.
    if (needed > 0 && shot.filled < needed && !shot.eof)
        return;
    markStep("pipe read");
    shot.bytes.resize(shot.filled);
    QString why;
    QImage picture = kwinRawPicture(std::move(shot.bytes), shot.reply, &why);
    if (picture.isNull()) {
        finishShot(CaptureResult::failed(CaptureFailure::Kind::Failed, why));
        return;
    }
    m_expectedBytes = needed;

    const QList<screenshot::OutputInfo> outputs = m_outputs ? m_outputs() : screenshot::currentOutputs();
    int index = -1;
    // The name KWin gave decides first; without a match, the first output whose native size equals
    // the picture's is taken.
    for (int i = 0; i < outputs.size() && index < 0; ++i)
        if (!shot.outputName.isEmpty() && outputs[i].name == shot.outputName)
            index = i;
    for (int i = 0; i < outputs.size() && index < 0; ++i)
        if (screenshot::nativeSize(outputs[i]) == picture.size())
            index = i;
    QRectF logical;
    if (index >= 0) {
        logical = QRectF(outputs[index].logical);
    } else {
        // With no matching output the rectangle comes from the reply's scale: 3840 x 2160 at scale
        // 2 becomes 1920 x 1080, placed at the first output's corner.
        const double scale = shot.reply.value(QStringLiteral("scale"), 1.0).toDouble();
        const double s = scale > 0 ? scale : 1.0;
        const QPointF origin = outputs.isEmpty() ? QPointF() : QPointF(outputs.first().logical.topLeft());
        logical = QRectF(origin, QSizeF(picture.width() / s, picture.height() / s));
    }
    finishShot(CaptureResult::success(std::move(picture), logical));
}

void KWinScreenShot2::finishShot(CaptureResult result)
{
    // m_shot is emptied before any callback, so `done` and `next` find the service free, and the
    // pipe is closed by then. References into the shot are invalid once this returns.
    std::unique_ptr<Shot> shot = std::move(m_shot);
    if (!shot)
        return;
    auto done = std::move(shot->done);
    shot.reset();
    auto next = std::exchange(m_afterShot, nullptr);
    // `done` runs before `next`: for the check it clears m_checking, so the queued capture then
    // counts as a real one.
    if (done)
        done(std::move(result));
    if (next)
        next();
}

} // namespace ombrix::platform
