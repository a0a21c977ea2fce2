// The real program started by a test: folders of its own under `root` (made
// here) for runtime files, data, settings, temporary files and home, so no
// run sees another's settings, lock or captures; on the X server.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

namespace ombrix::test {

inline QProcessEnvironment toolboxEnvironment(const QString &root)
{
    const QDir dir(root);
    for (const char *d : {"run", "data", "config", "tmp", "home"})
        dir.mkpath(QString::fromLatin1(d));
    QFile::setPermissions(dir.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("TMPDIR", dir.filePath("tmp"));
    env.insert("HOME", dir.filePath("home"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    return env;
}

} // namespace ombrix::test
