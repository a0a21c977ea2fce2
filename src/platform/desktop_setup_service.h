#pragma once
// What the desktop keeps on the program's behalf where the program cannot
// take keys or the screen by itself: a key the desktop binds to the capture
// command, and the user's answer to "may programs take screenshots".
#include <QString>
#include <QStringList>

namespace ombrix::platform {

enum class ScreenshotPermission { NotAsked, Granted, Refused };

class DesktopSetupService {
public:
    virtual ~DesktopSetupService() = default;

    // Whether to offer the key: the desktop binds keys to commands, and no
    // shortcuts portal takes the program's own hotkey.
    virtual bool keybindingOffered() = 0;
    // The key the desktop binds to `command` (program and arguments) now, as
    // the hotkey's value ("F1", "Alt+A", "Ctrl+Alt+A"), the desktop's own
    // text for another key, or empty when it binds none to it.
    virtual QString boundKey(const QStringList &command) = 0;
    // Each throws std::runtime_error with the desktop's reason.
    virtual void bindKey(const QString &hotkeyValue, const QStringList &command) = 0;
    virtual void unbindKey() = 0;

    virtual ScreenshotPermission screenshotPermission() = 0;
    // Forgets the stored answer, so the desktop asks again at the next capture.
    virtual void forgetScreenshotAnswer() = 0;
};

} // namespace ombrix::platform
