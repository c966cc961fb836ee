/*
 * Supplies the geometry for moving focus among a layout's children. It walks children from an
 * index with wrap-around, estimates the space a layout's children take up, and measures distances
 * between world points. worldCentre and measure both recurse through nested layouts, so a nested
 * layout counts as near or as far as its nearest or farthest descendant.
 */
#include "engine/widgets/LayoutFocusGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/widgets/Layout.h"
#include "engine/widgets/LayoutParameter.h"

namespace vane {
namespace ui {
namespace layoutfocus {

Widget* childWidgetFrom(const Vector<Node*>& children, ptrdiff_t index, int step, bool focusEnabled) {
  const auto count = static_cast<ptrdiff_t>(children.size());
  for (ptrdiff_t n = 0; n < count; ++n) {
    // C++ keeps the sign of %, so the double modulo keeps negative steps in range: with count 4,
    // index 0 and step -1 the walk visits 0, 3, 2, 1. With no children the loop never runs, so
    // nothing is divided by zero and the result is null.
    const ptrdiff_t at = ((index + step * n) % count + count) % count;
    auto* widget = dynamic_cast<Widget*>(children[static_cast<size_t>(at)]);
    if (widget && (widget->isFocusEnabled() || !focusEnabled)) return widget;
  }
  return nullptr;
}

Widget* focusableFrom(const Vector<Node*>& children, ptrdiff_t index, int step) {
  return childWidgetFrom(children, index, step, true);
}

Size accumulatedSize(const Layout* layout) {
  Size sum;
  int widgets = 0;
  for (Node* child : layout->getChildren()) {
    if (auto* inner = dynamic_cast<Layout*>(child)) {
      const Size size = accumulatedSize(inner);
      sum.width += size.width;
      sum.height += size.height;
    } else if (auto* widget = dynamic_cast<Widget*>(child)) {
      ++widgets;
      Margin margin;
      if (LayoutParameter* parameter = widget->getLayoutParameter()) margin = parameter->getMargin();
      const Size size = widget->getContentSize();
      sum.width += size.width + (margin.left + margin.right) * 0.5f;
      sum.height += size.height + (margin.top + margin.bottom) * 0.5f;
    }
  }
  if (widgets > 0) {
    const float n = static_cast<float>(widgets);
    // Taking (n - 1) / n off the sum leaves sum / n: three plain widgets 10, 20 and 30 high in a
    // horizontal layout give 20. Child layouts' shares are in the sum but not in n.
    if (layout->getLayoutType() == Layout::Type::HORIZONTAL) sum.height -= (n - 1) * sum.height / n;
    if (layout->getLayoutType() == Layout::Type::VERTICAL) sum.width -= (n - 1) * sum.width / n;
  }
  return sum;
}

Vec2 worldCentre(const Widget* widget) {
  const auto* layout = dynamic_cast<const Layout*>(widget);
  const Size size = layout ? accumulatedSize(layout) : widget->getContentSize();
  return widget->convertToWorldSpace(Vec2(size.width / 2, size.height / 2));
}

float distanceBetween(const Vec2& a, const Vec2& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

Widget* firstPlainWidget(const Vector<Node*>& children) {
  for (Node* child : children) {
    if (auto* layout = dynamic_cast<Layout*>(child)) {
      // A nested layout with no plain widget is passed over, and the search goes on with its next
      // sibling.
      if (Widget* found = firstPlainWidget(layout->getChildren())) return found;
    } else if (auto* widget = dynamic_cast<Widget*>(child)) {
      return widget;
    }
  }
  return nullptr;
}

float measure(Widget* widget, const Vec2& base, bool nearest) {
  auto* layout = dynamic_cast<Layout*>(widget);
  if (!layout) return distanceBetween(worldCentre(widget), base);
  float best = nearest ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
  for (Node* child : layout->getChildren()) {
    auto* inner = dynamic_cast<Widget*>(child);
    if (!inner) continue;
    // Whole points; trunc keeps the extreme of a layout without child widgets.
    const float d = std::trunc(measure(inner, base, nearest));
    best = nearest ? std::min(best, d) : std::max(best, d);
  }
  return best;
}

}  // namespace layoutfocus
}  // namespace ui
}  // namespace vane
