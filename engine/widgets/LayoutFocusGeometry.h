#pragma once
// Where focus goes next among a layout's children: which child widgets can
// take it, and how far each is from the widget focus leaves (Layout's
// nearest and farthest searches).
#include <cstddef>

#include "engine/foundation/Size.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vector.h"

namespace vane {

class Node;

namespace ui {

class Layout;
class Widget;

namespace layoutfocus {

// The first child widget from `index` on (focus-enabled only, when asked),
// stepping by `step` and wrapping once.
Widget* childWidgetFrom(const Vector<Node*>& children, ptrdiff_t index, int step, bool focusEnabled);
// The first focus-enabled child widget from `index` on.
Widget* focusableFrom(const Vector<Node*>& children, ptrdiff_t index, int step);
// What a layout's children take up: child layouts by their own accumulated
// size, other widgets by their size plus half their margins; along the
// layout's line the other extent is averaged over its plain widgets.
Size accumulatedSize(const Layout* layout);
// The centre of a widget in world points: of its content size, or for a
// layout of what its children take up.
Vec2 worldCentre(const Widget* widget);
float distanceBetween(const Vec2& a, const Vec2& b);
// The first widget that is not a layout, depth first.
Widget* firstPlainWidget(const Vector<Node*>& children);
// The distance from `base` to a widget; a child layout measures by its own
// children, recursively, in whole points, keeping the nearest or farthest.
float measure(Widget* widget, const Vec2& base, bool nearest);

}  // namespace layoutfocus
}  // namespace ui
}  // namespace vane
