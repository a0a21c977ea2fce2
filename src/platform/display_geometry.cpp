/*
 * Keeps one global pointer without owning it, so an installed service must outlive its use here.
 */
#include "display_geometry.h"

namespace ombrix::platform {

namespace {
DisplayGeometryService *g_displayGeometry = nullptr;
}

DisplayGeometryService *displayGeometry() { return g_displayGeometry; }
void setDisplayGeometry(DisplayGeometryService *service) { g_displayGeometry = service; }

} // namespace ombrix::platform
