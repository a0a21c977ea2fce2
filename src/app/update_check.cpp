/*
 * Compares the running version with the one named in the update feed and, when they differ, hands
 * over to an update service. The check runs from fetchFeed through decodeUtf8Strict to
 * findFeedVersion; a failure in one of these is thrown and ends as one diagnostic line in
 * checkUpdate. The service is built on first use by updateService and shared by configuring and
 * checking. It gets its feed address only from configureUpdateService, so that step has to come
 * before the check.
 */
#include "update_check.h"

#include "app_version.h"
#include "appcast_updater.h"
#include "common/diag.h"
#include "update_service.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <stdexcept>
#include <string>

#ifdef Q_OS_WIN
#include "platform/win32/app_version_win32.h"
#include "platform/win32/win32_update_service.h"
#endif

namespace ombrix::app {

namespace {

constexpr std::string_view kCheckFailed = "更新检查失败: ";

// A failure raised with one of our own messages (written after "Exception: ").
class UpdateCheckError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whole seconds are written as seconds, the rest as milliseconds: 5000 gives "5 seconds", 1000
// gives "1 second", 1500 gives "1500 ms".
std::string describeLimit(std::chrono::milliseconds limit)
{
    if (limit.count() % 1000 == 0)
        return std::to_string(limit.count() / 1000) + (limit.count() == 1000 ? " second" : " seconds");
    return std::to_string(limit.count()) + " ms";
}

// Relies on the numeric order of Qt's enum, where client errors and server errors form two
// separate runs: a 404 lands in the first, a 503 in the second.
bool isHttpStatusError(QNetworkReply::NetworkError e)
{
    // Errors Qt derives from the status code: the server answered and the body
    // is there to be searched.
    return (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError)
        || (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError);
}

// One GET with a fresh client and default settings; the body whatever the status.
QByteArray fetchFeed(const QUrl &url, std::chrono::milliseconds limit)
{
    // Declared before the reply so that it is destroyed after it. The manager is the reply's
    // parent and would otherwise delete it first, leaving the unique_ptr to delete it again.
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    if (!reply->isFinished()) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        // Both signals only end the loop, so isFinished() has to be asked afterwards to learn
        // which one came.
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(limit);
        loop.exec();
        if (!reply->isFinished()) {
            // abort() itself emits finished, so the connections are cut first.
            reply->disconnect();
            reply->abort();
            throw UpdateCheckError("The update feed did not answer within " + describeLimit(limit));
        }
    }
    // Status errors fall through to readAll: the body of a 404 page is searched like a feed and
    // normally just holds no version, which ends the check quietly.
    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError && !isHttpStatusError(error))
        throw std::runtime_error(reply->errorString().toStdString());
    return reply->readAll();
}

bool isLineTerminator(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029';
}

} // namespace

QString updateFeedUrl()
{
    return QStringLiteral("https://" OMBRIX_UPDATE_HOST "/updater/appcast.xml");
}

QString versionWithoutBuild(const QString &version)
{
    // "1.4.2+37" becomes "1.4.2"; text without a plus is returned whole.
    const qsizetype plus = version.indexOf(u'+');
    return plus < 0 ? version : version.left(plus);
}

QString appVersion()
{
#ifdef Q_OS_WIN
    // The executable's version resource, written from the same project version.
    return versionWithoutBuild(QString::fromStdWString(platform::win32::executableProductVersion()));
#else
    return versionWithoutBuild(QStringLiteral(OMBRIX_PRODUCT_VERSION));
#endif
}

platform::UpdateService *updateService()
{
#ifdef Q_OS_WIN
    // WinSparkle when its DLL ships beside the program; our own updater otherwise.
    static std::unique_ptr<platform::WinSparkleUpdateService> sparkle = []() -> std::unique_ptr<platform::WinSparkleUpdateService> {
        // Tried once per process: the static keeps the result, and a null one sends this and later
        // calls on to the appcast updater.
        try {
            return std::make_unique<platform::WinSparkleUpdateService>();
        } catch (const std::exception &) {
            return nullptr;
        }
    }();
    if (sparkle)
        return sparkle.get();
#endif
    // Lives as long as the application object, so its network manager and
    // dialog go before Qt does.
    static QPointer<platform::AppcastUpdater> service;
    // QPointer turns null when the object is deleted, so a call after that builds a new updater
    // instead of returning a dangling pointer.
    if (!service) {
        service = new platform::AppcastUpdater(appVersion(), QCoreApplication::instance());
        service->setTimeLimit(kUpdateCheckTimeLimit);
        if (auto *app = QCoreApplication::instance()) {
            // Its dialog and QML engine go while the application is still whole.
            QObject::connect(app, &QCoreApplication::aboutToQuit, service.data(), [] { delete service.data(); });
        }
    }
    return service.data();
}

void configureUpdateService()
{
    updateService()->setFeedUrl(updateFeedUrl());
}

void checkUpdate()
{
    checkUpdate(UpdateCheck{QUrl(updateFeedUrl()), &appVersion, updateService(), kUpdateCheckTimeLimit});
}

void checkUpdate(const UpdateCheck &check)
{
    try {
        // Read inside the try, so that an exception from the version lookup is logged like a
        // failed download.
        const QString local = check.localVersion ? check.localVersion() : QString();
        const QString body = decodeUtf8Strict(fetchFeed(check.feedUrl, check.timeLimit));
        // The versions are compared as plain text, with no notion of newer or older: "1.2" and
        // "1.2.0" count as different. A feed without a version ends the check silently.
        const std::optional<QString> feedVersion = findFeedVersion(body);
        if (!feedVersion || *feedVersion == local)
            return;
        if (!check.service)
            throw UpdateCheckError("No update service is installed");
        check.service->checkForUpdates(false);
    } catch (const UpdateCheckError &e) {
        // This handler has to stay ahead of the one for std::exception, which would also match
        // these errors and drop the prefix.
        diag(kCheckFailed, std::string(kExceptionPrefix) + e.what());
    } catch (const std::exception &e) {
        diag(kCheckFailed, std::string_view(e.what()));
    } catch (...) {
        diag(kCheckFailed, std::string_view("unknown error"));
    }
}

// Walks one sequence at a time: the lead byte fixes how many bytes follow and the range of the
// second. The result is the offset of the sequence's lead byte, not of the byte that broke it: for
// 41 E2 82 41 it is 1, although the fault shows at offset 3.
qsizetype firstInvalidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int extra;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            if (b == 0xE0)
                lo = 0xA0; // overlong
            else if (b == 0xED)
                hi = 0x9F; // UTF-16 surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            if (b == 0xF0)
                lo = 0x90; // overlong
            else if (b == 0xF4)
                hi = 0x8F; // above U+10FFFF
        } else {
            // Reached by stray continuation bytes (80 to BF), by C0 and C1, which could only start
            // overlong forms, and by F5 to FF.
            return i;
        }
        // Has to precede the reads below, since it keeps p[i + 1] to p[i + extra] inside the
        // buffer.
        if (n - i - 1 < extra)
            return i; // cut off before its continuation bytes
        if (p[i + 1] < lo || p[i + 1] > hi)
            return i;
        for (int k = 2; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return i;
        }
        i += extra + 1;
    }
    return -1;
}

QString decodeUtf8Strict(QByteArrayView bytes)
{
    // Checked beforehand because QString::fromUtf8 does not fail on bad input but puts replacement
    // characters in its place.
    const qsizetype bad = firstInvalidUtf8(bytes);
    if (bad >= 0)
        throw UpdateCheckError("The update feed is not valid UTF-8 (byte " + std::to_string(bad) + ")");
    return QString::fromUtf8(bytes);
}

// Pairs a start tag with the next end tag and accepts the pair only if no line end lies between.
// With an unclosed tag holding "1" on line one and a closed one holding "2.0" on line two, the
// first try spans the line end, the search resumes on line two and "2.0" is returned. An empty
// element gives an empty string, not nullopt.
std::optional<QString> findFeedVersion(QStringView body)
{
    static constexpr QStringView open = u"<sparkle:version>";
    static constexpr QStringView close = u"</sparkle:version>";
    qsizetype from = 0;
    while (true) {
        const qsizetype start = body.indexOf(open, from);
        if (start < 0)
            return std::nullopt;
        const qsizetype content = start + open.size();
        const qsizetype end = body.indexOf(close, content);
        if (end < 0)
            return std::nullopt; // no later start tag can be closed either
        qsizetype lineEnd = -1;
        for (qsizetype i = content; i < end; ++i) {
            if (isLineTerminator(body[i].unicode())) {
                lineEnd = i;
                break;
            }
        }
        if (lineEnd < 0)
            return body.sliced(content, end - content).toString();
        // Every start tag before that line end meets the same end tag across it.
        from = lineEnd + 1;
    }
}

} // namespace ombrix::app
