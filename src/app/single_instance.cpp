/*
 * Lets one copy per lock file run by holding an exclusive lock for the life of the process.
 * ensureSingleInstance opens or creates the file and tries the lock once without waiting; failure
 * to open and failure to lock both return false. The lock counts, not the file's existence, so a
 * file left behind by a crash blocks nobody.
 */
#include "single_instance.h"

#include "common/diag.h"

#include <QDir>
#include <QStandardPaths>

#ifdef _WIN32
#include "win32/instance_lock_win32.h"
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace ombrix::app {

namespace {
// Held until the process ends; the system drops the lock with it.
[[maybe_unused]] intptr_t g_instanceLock = -1;
constexpr auto kLockFileName = "ombrix_broker_toolbox.lock";
}

QString instanceLockPath()
{
#ifdef _WIN32
    return QDir(QDir::tempPath()).filePath(QLatin1String(kLockFileName));
#else
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a runtime folder the lock goes into the home folder, which is still the user's own.
    if (dir.isEmpty())
        dir = QDir::homePath();
    return QDir(dir).filePath(QLatin1String(kLockFileName));
#endif
}

bool ensureSingleInstance(const QString &lockPath)
{
#ifdef _WIN32
    std::string error;
    void *handle = win32::lockInstanceFile(lockPath.toStdWString(), error);
    if (!handle) {
        diag("已有 Ombrix Toolbox 正在运行: ", error);
        return false;
    }
    g_instanceLock = reinterpret_cast<intptr_t>(handle);
    return true;
#else
    const QByteArray path = QFile::encodeName(lockPath);
    // Appending, never truncating, never following a planted link.
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        diag("已有 Ombrix Toolbox 正在运行: ",
             QStringLiteral("cannot open %1: %2").arg(lockPath, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    // The descriptor must stay open, since closing it would release the lock. O_CLOEXEC above
    // keeps it out of programs started from here, which could otherwise hold the lock after this
    // process ends.
    g_instanceLock = fd;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, because building the message may change errno.
        const int err = errno;
        diag("已有 Ombrix Toolbox 正在运行: ",
             QStringLiteral("cannot lock %1: %2").arg(lockPath, QString::fromLocal8Bit(std::strerror(err))));
        return false;
    }
    return true;
#endif
}

} // namespace ombrix::app
