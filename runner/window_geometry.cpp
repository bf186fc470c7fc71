/*
 * Scales each field by dpi / 96 and truncates: at 120 DPI, 1100 gives 1375 and 10 gives 12.
 */
#include "runner/window_geometry.h"

namespace nuvrel::runner {

WindowRect scaledForDpi(const WindowRect& rect, unsigned dpi) {
    const double scale = dpi / 96.0;
    const auto cut = [scale](int v) { return static_cast<int>(v * scale); };
    return {cut(rect.x), cut(rect.y), cut(rect.width), cut(rect.height)};
}

} // namespace nuvrel::runner
