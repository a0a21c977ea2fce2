#pragma once
// GNOME keeps custom keybindings in GSettings (the media-keys plugin of its
// settings daemon runs their commands) and, like every desktop behind
// xdg-desktop-portal, the answer to the screenshot question in the portal's
// permission store. GNOME 43 has no shortcuts portal: there the desktop's
// own keybinding is how the hotkey reaches the program.
#include "desktop_setup_service.h"

#include <QStringList>
#include <optional>

namespace ombrix::platform {

// GSettings' text of a string and of a list of strings ("'F1'", "['/a/', '/b/']").
QString gvariantText(const QString &value);
QString gvariantText(const QStringList &values);
// The strings of what `gsettings get` prints for a string or a list of them
// ("@as []" included); nothing for other text.
std::optional<QStringList> parseGVariantStrings(const QString &text);

// "F1" -> "F1", "Alt+A" -> "<Alt>a", "Ctrl+Alt+A" -> "<Control><Alt>a"; and
// back, from any spelling GNOME takes ("<Primary><Alt>A"); the accelerator
// itself when it is none of the three.
QString gnomeAccelerator(const QString &hotkeyValue);
QString hotkeyValueOfAccelerator(const QString &accelerator);

// The command line GNOME splits like a shell: the path quoted where needed.
QString gnomeCommandLine(const QStringList &command);

class GnomeDesktopSetup final : public DesktopSetupService {
public:
    bool keybindingOffered() override;
    QString boundKey(const QStringList &command) override;
    void bindKey(const QString &hotkeyValue, const QStringList &command) override;
    void unbindKey() override;
    ScreenshotPermission screenshotPermission() override;
    void forgetScreenshotAnswer() override;

private:
    std::optional<bool> m_offered;
};

} // namespace ombrix::platform
