/*
 * Places a layout's children for the three managers. The linear managers walk the children in
 * order and keep a running edge: vertical moves down from the layout's top, horizontal moves right
 * from zero. Children without a parameter of the matching kind are skipped and leave the edge
 * where it was. The relative manager makes repeated sweeps, placing each widget once the sibling
 * it refers to has been placed.
 */
#include "engine/widgets/LayoutManager.h"

#include <vector>

#include "engine/widgets/Widget.h"

namespace vane {
namespace ui {

namespace {

template <class T>
T* make() {
  // The caller receives an autoreleased manager.
  auto* manager = new T();
  manager->autorelease();
  return manager;
}

// This is null for non-widgets and for widgets whose parameter is not linear; both linear managers
// skip such children.
LinearLayoutParameter* linearOf(Node* node) {
  auto* widget = dynamic_cast<Widget*>(node);
  return widget ? dynamic_cast<LinearLayoutParameter*>(widget->getLayoutParameter()) : nullptr;
}

}  // namespace

LinearVerticalLayoutManager* LinearVerticalLayoutManager::create() { return make<LinearVerticalLayoutManager>(); }
LinearHorizontalLayoutManager* LinearHorizontalLayoutManager::create() {
  return make<LinearHorizontalLayoutManager>();
}
RelativeLayoutManager* RelativeLayoutManager::create() { return make<RelativeLayoutManager>(); }

void LinearVerticalLayoutManager::doLayout(LayoutProtocol* layout) {
  const Size size = layout->getLayoutContentSize();
  // The list is a copy, so a setPosition that adds or removes children does not change the list
  // being walked.
  const Vector<Node*> elements = layout->getLayoutElements();
  float top = size.height;
  for (Node* child : elements) {
    LinearLayoutParameter* parameter = linearOf(child);
    if (!parameter) continue;
    const Vec2 a = child->getAnchorPoint();
    const Size c = child->getContentSize();
    float x = a.x * c.width;
    // A child of height 20 with anchor y 0.5 in a layout 100 high starts at y 90; a top margin of
    // 5 makes it 85.
    float y = top - (1 - a.y) * c.height;
    if (parameter->getGravity() == LinearLayoutParameter::RIGHT) x = size.width - (1 - a.x) * c.width;
    if (parameter->getGravity() == LinearLayoutParameter::CENTER_HORIZONTAL) {
      x = size.width / 2 - c.width * (0.5f - a.x);
    }
    // A copy: setPosition may be a game's and give the child a new parameter.
    const Margin m = parameter->getMargin();
    x += m.left;
    y -= m.top;
    child->setPosition(Vec2(x, y));
    // The next top is read back from the placed child, so it follows wherever setPosition actually
    // put it. From 85 with a bottom margin of 3, the next top is 85 - 10 - 3 = 72.
    top = child->getPosition().y - a.y * c.height - m.bottom;
  }
}

void LinearHorizontalLayoutManager::doLayout(LayoutProtocol* layout) {
  const Size size = layout->getLayoutContentSize();
  const Vector<Node*> elements = layout->getLayoutElements();
  float left = 0;
  for (Node* child : elements) {
    LinearLayoutParameter* parameter = linearOf(child);
    if (!parameter) continue;
    const Vec2 a = child->getAnchorPoint();
    const Size c = child->getContentSize();
    // The default is the top edge, offset horizontally by the anchor. A width of 30 with anchor x
    // 0.5 at left 0 gives x 15, plus the left margin.
    float x = left + a.x * c.width;
    float y = size.height - (1 - a.y) * c.height;
    if (parameter->getGravity() == LinearLayoutParameter::BOTTOM) y = a.y * c.height;
    if (parameter->getGravity() == LinearLayoutParameter::CENTER_VERTICAL) {
      y = size.height / 2 - c.height * (0.5f - a.y);
    }
    // A copy: setPosition may be a game's and give the child a new parameter.
    const Margin m = parameter->getMargin();
    x += m.left;
    y -= m.top;
    child->setPosition(Vec2(x, y));
    // The static_cast holds, because linearOf returns a parameter only for widgets.
    auto* widget = static_cast<Widget*>(child);
    left = widget->getRightBoundary() + m.right;
  }
}

namespace {

// Holds a widget with the parameter read at the start of the pass.
struct Placement {
  Widget* widget;
  RelativeLayoutParameter* parameter;
};

// The position of `w` against the layout of size s or its reference; false
// when the reference exists but is not placed yet.
bool relativePosition(const Placement& p, const std::vector<Placement>& all, const Size& s, Vec2& out) {
  const int align = p.parameter->getAlign();
  const Vec2 a = p.widget->getAnchorPoint();
  const Size c = p.widget->getContentSize();
  const Placement* reference = nullptr;
  // An empty name means no reference. Otherwise the first sibling whose relative name matches
  // becomes the reference.
  const std::string& name = p.parameter->getRelativeToWidgetName();
  if (!name.empty()) {
    for (const Placement& other : all) {
      if (other.parameter->getRelativeName() == name) {
        reference = &other;
        break;
      }
    }
  }
  float x = 0, y = 0;
  // A sibling alignment with no reference puts the widget at the origin and counts it as placed.
  // If the reference exists but has not been placed yet, the widget waits for a later sweep.
  if (align >= 10 && align <= 21) {
    if (!reference) {
      out = Vec2(0, 0);
      return true;
    }
    if (!reference->parameter->isPlaced()) return false;
  }
  float L = 0, B = 0, Rt = 0, T = 0, w = 0, h = 0;
  if (reference) {
    L = reference->widget->getLeftBoundary();
    B = reference->widget->getBottomBoundary();
    Rt = reference->widget->getRightBoundary();
    T = reference->widget->getTopBoundary();
    w = reference->widget->getContentSize().width;
    h = reference->widget->getContentSize().height;
  }
  const float left = a.x * c.width;
  const float topY = s.height - (1 - a.y) * c.height;
  // Centring uses the anchor: in a layout 200 wide, a child 40 wide gets x 100 with anchor 0.5, or
  // x 80 with anchor 0; either way it spans 80 to 120.
  const float centreX = s.width / 2 - c.width * (0.5f - a.x);
  const float centreY = s.height / 2 - c.height * (0.5f - a.y);
  const float right = s.width - (1 - a.x) * c.width;
  const float bottom = a.y * c.height;
  switch (align) {
    case 0: case 1: x = left; y = topY; break;
    case 2: x = centreX; y = topY; break;
    case 3: x = right; y = topY; break;
    case 4: x = left; y = centreY; break;
    case 5: x = centreX; y = centreY; break;
    case 6: x = right; y = centreY; break;
    case 7: x = left; y = bottom; break;
    case 8: x = centreX; y = bottom; break;
    case 9: x = right; y = bottom; break;
    // The child sits on the reference's top edge. With T 50, a height of 20 and anchor y 0.5, y is
    // 60 and the child spans 50 to 70.
    case 10: x = L + a.x * c.width; y = T + a.y * c.height; break;
    case 11: x = L + w / 2 + a.x * c.width - c.width / 2; y = T + a.y * c.height; break;
    case 12: x = Rt - (1 - a.x) * c.width; y = T + a.y * c.height; break;
    case 13: x = L - (1 - a.x) * c.width; y = T - (1 - a.y) * c.height; break;
    case 14: x = L - (1 - a.x) * c.width; y = B + h / 2 + a.y * c.height - c.height / 2; break;
    case 15: x = L - (1 - a.x) * c.width; y = B + a.y * c.height; break;
    case 16: x = Rt + a.x * c.width; y = T - (1 - a.y) * c.height; break;
    case 17: x = Rt + a.x * c.width; y = B + h / 2 + a.y * c.height - c.height / 2; break;
    case 18: x = Rt + a.x * c.width; y = B + a.y * c.height; break;
    case 19: x = L + a.x * c.width; y = B - (1 - a.y) * c.height; break;
    case 20: x = L + w / 2 + a.x * c.width - c.width / 2; y = B - (1 - a.y) * c.height; break;
    case 21: x = Rt - (1 - a.x) * c.width; y = B - (1 - a.y) * c.height; break;
    // An alignment above 21 or below 0 leaves the widget at the origin.
    default: break;
  }
  out = Vec2(x, y);
  return true;
}

Vec2 withMargins(int align, const Margin& m, Vec2 p) {
  switch (align) {
    // Margins push the widget away from the edge it is aligned to: away from the layout's sides
    // for 0 to 9, and away from the reference for 10 to 21.
    case 0: case 1: case 16: p.x += m.left; p.y -= m.top; break;
    case 2: case 20: p.y -= m.top; break;
    case 3: case 13: p.x -= m.right; p.y -= m.top; break;
    case 4: case 17: p.x += m.left; break;
    case 6: case 14: p.x -= m.right; break;
    case 7: case 18: p.x += m.left; p.y += m.bottom; break;
    case 8: case 11: p.y += m.bottom; break;
    case 9: case 15: p.x -= m.right; p.y += m.bottom; break;
    case 10: p.y += m.bottom; p.x += m.left; break;
    case 12: p.y += m.bottom; p.x -= m.right; break;
    case 19: p.y -= m.top; p.x += m.left; break;
    case 21: p.y -= m.top; p.x -= m.right; break;
    default: break;
  }
  return p;
}

}  // namespace

void RelativeLayoutManager::doLayout(LayoutProtocol* layout) {
  const Size size = layout->getLayoutContentSize();
  const Vector<Node*> elements = layout->getLayoutElements();  // retained for the pass
  // The parameters too: a widget's setPosition may be a game's and give it
  // (or a sibling) a new parameter; the pass goes on with the ones it read.
  Vector<RelativeLayoutParameter*> parameters;
  std::vector<Placement> widgets;
  for (Node* child : elements) {
    auto* widget = dynamic_cast<Widget*>(child);
    auto* parameter = widget ? dynamic_cast<RelativeLayoutParameter*>(widget->getLayoutParameter()) : nullptr;
    if (!parameter) continue;
    parameter->setPlaced(false);
    parameters.pushBack(parameter);
    widgets.push_back({widget, parameter});
  }
  // Running as many sweeps as there are widgets covers any chain of references. If A refers to B,
  // B refers to C, and they are listed A, B, C, the sweeps place C, then B, then A. Widgets in a
  // cycle are never placed and keep their old positions.
  for (size_t passes = widgets.size(); passes > 0; --passes) {
    for (const Placement& p : widgets) {
      if (p.parameter->isPlaced()) continue;
      Vec2 position;
      if (!relativePosition(p, widgets, size, position)) continue;
      const int align = p.parameter->getAlign();
      if (align <= 21) position = withMargins(align, p.parameter->getMargin(), position);
      p.widget->setPosition(position);
      p.parameter->setPlaced(true);
    }
  }
}

}  // namespace ui
}  // namespace vane
