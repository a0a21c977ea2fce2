#pragma once

namespace ombrix::screenshot {

// Registers the host's handlers on the named channels (the clipboard channel).
// Called once by start-up before the user interface runs.
void registerHostChannels();

} // namespace ombrix::screenshot
