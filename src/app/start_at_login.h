#pragma once
// "Start at login": the program started when the user logs in, so the
// screenshot hotkey works from the first minute. The desktop's own record is
// the setting itself (the XDG autostart entry on Linux, the per-user Run value
// on Windows): what the switch shows is what the desktop will do, also after
// the user changed it in the desktop's own start-up settings.
// At login the program starts as it does from its launcher, window shown: a
// second start ends silently (single instance) without raising the first, so
// a window started minimised or hidden could not be brought back that way on
// a desktop without a taskbar, and the entry needs no option of its own.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace ombrix::app {

// One argument of a desktop entry's Exec value, as the file holds it: in
// double quotes with ", `, $ and \ escaped for the Exec rules, % doubled, and
// then the string escapes of the file format applied, so that nothing of the
// path is read as a field code, a shell word or an escape. Nothing for a
// path that cannot be written there (control characters).
std::optional<QString> desktopExecArgument(const QString &argument);

// The autostart entry's file: $XDG_CONFIG_HOME/autostart (~/.config when the
// variable is unset or relative) + "/ombrix-toolbox.desktop".
QString autostartEntryPath();

// The entry's whole text for `executable` (an absolute path); nothing when the
// path cannot be written in an Exec value.
std::optional<QString> autostartEntryText(const QString &executable);

// True when the entry at `path` exists and is not switched off inside
// (Hidden=true or X-GNOME-Autostart-enabled=false, as desktops write it).
bool autostartEntryActive(const QString &path);

// Write atomically (a half-written entry never exists), or remove. The reason
// on failure, nothing on success.
std::optional<QString> writeAutostartEntry(const QString &path, const QString &executable);
std::optional<QString> removeAutostartEntry(const QString &path);

// The switch in the settings menu.
class StartAtLogin : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the toolbox layout")
    Q_PROPERTY(bool switchedOn READ switchedOn NOTIFY switchedOnChanged)
public:
    explicit StartAtLogin(QObject *parent = nullptr);

    bool switchedOn() const { return m_switchedOn; }
    // Writes or removes the record; on failure a diagnostic line is written
    // and the switch keeps showing what the desktop has.
    Q_INVOKABLE void setSwitchedOn(bool on);

    // The program started at login (the running executable by default).
    void setExecutable(const QString &path) { m_executable = path; }
    QString executable() const { return m_executable; }

signals:
    void switchedOnChanged();

private:
    bool readSwitchedOn() const;
    QString m_executable;
    bool m_switchedOn = false;
};

} // namespace ombrix::app
