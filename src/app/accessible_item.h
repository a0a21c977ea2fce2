#pragma once

namespace ombrix::app {

// Qt Quick's accessibility tree reports an item's place after its ancestors'
// scale but its size before it, a hidden item without any place (so tools that
// cache the item's interfaces never learn it has one) and a disabled control as
// enabled. The toolbox draws everything on a scaled canvas, so every item's
// interface is wrapped to report its scaled rectangle and its enabled state.
// Safe to call more than once.
void installAccessibleItemFixes();

} // namespace ombrix::app
