#pragma once
#include <QString>

namespace ombrix::screenshot {

inline const QString kClipboardChannel = QStringLiteral("ombrix/clipboard");
inline const QString kCopyImageMethod = QStringLiteral("copyImageToClipboard");

// Registers the host's handlers on the named channels (the clipboard channel).
// Called once by start-up before the user interface runs.
void registerHostChannels();

} // namespace ombrix::screenshot
