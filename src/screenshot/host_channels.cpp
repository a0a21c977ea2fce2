#include "host_channels.h"

namespace ombrix::screenshot {

void registerHostChannels() {}

} // namespace ombrix::screenshot
