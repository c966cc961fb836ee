#include "engine/widgets/Widget.h"

#include "engine/foundation/CallAsCopy.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventFocus.h"
#include "engine/foundation/EventListenerTouchOneByOne.h"
#include "engine/foundation/Touch.h"
#include "engine/scene/NodeHit.h"
#include "engine/widgets/Layout.h"

namespace vane {
namespace ui {

Widget* Widget::s_focusedWidget = nullptr;

Widget* Widget::create() {
  auto* widget = new Widget();
  if (!widget->init()) {
    delete widget;
    return nullptr;
  }
  widget->autorelease();
  return widget;
}

Widget::~Widget() {
  setTouchEnabled(false);
  if (s_focusedWidget == this) s_focusedWidget = nullptr;
}

bool Widget::init() {
  if (!ProtectedNode::init()) return false;
  initRenderer();
  setBright(true);
  onFocusChanged = [this](Widget* lost, Widget* gained) { onFocusChange(lost, gained); };
  onNextFocusedWidget = nullptr;
  setAnchorPoint(Vec2(0.5f, 0.5f));
  ignoreContentAdaptWithSize(true);
  setCascadeColorEnabled(true);
  setCascadeOpacityEnabled(true);
  return true;
}

void Widget::setBright(bool bright) {
  _bright = bright;
  if (_bright) {
    _brightStyle = BrightStyle::NONE;
    _brightStyle = BrightStyle::NORMAL;
    onPressStateChangedToNormal();
  } else {
    onPressStateChangedToDisabled();
  }
}

void Widget::setHighlighted(bool highlighted) {
  if (highlighted == _highlight) return;
  _highlight = highlighted;
  if (_bright) {
    const BrightStyle style = _highlight ? BrightStyle::HIGHLIGHT : BrightStyle::NORMAL;
    if (style == _brightStyle) return;
    _brightStyle = style;
    if (_highlight) onPressStateChangedToPressed();
    else onPressStateChangedToNormal();
  } else {
    onPressStateChangedToDisabled();
  }
}

void Widget::setFlippedX(bool flipped) {
  _flippedX = flipped;
  updateFlippedX();
}

void Widget::setFlippedY(bool flipped) {
  _flippedY = flipped;
  updateFlippedY();
}

bool Widget::isTouchEnabled() const { return _touchListener && _touchListener->isRegistered(); }

void Widget::setTouchEnabled(bool enabled) {
  if (enabled && isTouchEnabled()) return;
  // A listener the dispatcher let go of is dropped (and built anew).
  if (_touchListener) {
    EventListenerTouchOneByOne* old = _touchListener;
    _touchListener = nullptr;  // cleared before it goes: removing it may run code that asks again
    _eventDispatcher->removeEventListener(old);
    old->release();
  }
  if (enabled) {
    _touchListener = EventListenerTouchOneByOne::create();
    _touchListener->retain();
    _touchListener->setSwallowTouches(true);
    // The handlers may be a game's overrides, which go on after the base's
    // callbacks closed the widget: it is held for the whole call.
    _touchListener->onTouchBegan = heldMethod(this, &Widget::onTouchBegan);
    _touchListener->onTouchMoved = heldMethod(this, &Widget::onTouchMoved);
    _touchListener->onTouchEnded = heldMethod(this, &Widget::onTouchEnded);
    _touchListener->onTouchCancelled = heldMethod(this, &Widget::onTouchCancelled);
    // A press whose touch ended unheard (input off, the widget paused) is cancelled.
    _touchListener->onClaimEndedUnheard = heldMethod(this, &Widget::onTouchCancelled);
    _eventDispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
  }
}

Widget* Widget::getWidgetParent() const { return dynamic_cast<Widget*>(_parent); }

Size Widget::parentSize() const {
  if (Widget* parent = getWidgetParent()) return parent->getContentSize();
  return _parent ? _parent->getContentSize() : Size();
}

namespace {
// A value's share of the parent's extent on one axis; 0 on an axis the
// parent has no extent on, never a division by zero.
Vec2 shareOf(float x, float y, const Size& parent) {
  return Vec2(parent.width > 0 ? x / parent.width : 0, parent.height > 0 ? y / parent.height : 0);
}
}  // namespace

float Widget::getLeftBoundary() const { return _position.x - _anchorPoint.x * _contentSize.width; }
float Widget::getBottomBoundary() const { return _position.y - _anchorPoint.y * _contentSize.height; }
float Widget::getRightBoundary() const { return getLeftBoundary() + _contentSize.width; }
float Widget::getTopBoundary() const { return getBottomBoundary() + _contentSize.height; }

// --- size and position ----------------------------------------------------------

void Widget::setContentSize(const Size& size) {
  RefHold hold(this);  // a child's size hook (a game's) may release it
  ProtectedNode::setContentSize(size);
  _customSize = size;
  if (_ignoreSize) ProtectedNode::setContentSize(getVirtualRendererSize());
  if (_running) _sizePercent = shareOf(_customSize.width, _customSize.height, parentSize());
  onSizeChanged();
}

void Widget::setSizePercent(const Vec2& percent) {
  RefHold hold(this);  // a child's size hook (a game's) may release it
  _sizePercent = percent;
  Size size = _customSize;
  if (_running) {
    const Size parent = parentSize();
    size = Size(parent.width * percent.x, parent.height * percent.y);
  }
  ProtectedNode::setContentSize(_ignoreSize ? getVirtualRendererSize() : size);
  _customSize = size;
  onSizeChanged();
}

void Widget::ignoreContentAdaptWithSize(bool ignore) {
  if (_ignoreSize == ignore) return;
  RefHold hold(this);  // a child's size hook (a game's) may release it
  _ignoreSize = ignore;
  ProtectedNode::setContentSize(ignore ? getVirtualRendererSize() : _customSize);
  onSizeChanged();
}

void Widget::setPosition(const Vec2& position) {
  if (_running) {
    if (Widget* parent = getWidgetParent()) {
      const Size size = parent->getContentSize();
      if (!size.equals(Size::ZERO)) _positionPercent = shareOf(position.x, position.y, size);
    }
  }
  ProtectedNode::setPosition(position);
}

void Widget::updateSizeAndPosition(const Size& parent) {
  RefHold hold(this);  // a child's size hook (a game's) may release it
  if (_sizeType == SizeType::ABSOLUTE) {
    ProtectedNode::setContentSize(_ignoreSize ? getVirtualRendererSize() : _customSize);
    _sizePercent = shareOf(_customSize.width, _customSize.height, parent);
  } else {
    const Size size(parent.width * _sizePercent.x, parent.height * _sizePercent.y);
    ProtectedNode::setContentSize(_ignoreSize ? getVirtualRendererSize() : size);
    _customSize = size;
  }
  onSizeChanged();
  Vec2 position = _position;
  if (_positionType == PositionType::ABSOLUTE) {
    // Unlike setPosition, a parent without width or without height gives no share at all.
    _positionPercent =
        parent.width <= 0 || parent.height <= 0 ? Vec2::ZERO : shareOf(position.x, position.y, parent);
  } else {
    position = Vec2(parent.width * _positionPercent.x, parent.height * _positionPercent.y);
  }
  ProtectedNode::setPosition(position);
}

void Widget::onSizeChanged() {
  // A child's onSizeChanged may be a game's, which may add or remove children.
  RefHold hold(this);
  forEachHeldChild(_children, ChildList::ORDINARY, [this](Node* child) {
    if (auto* widget = dynamic_cast<Widget*>(child)) widget->updateSizeAndPosition(_contentSize);
  });
}

void Widget::onEnter() {
  RefHold hold(this);
  Node* const parent = _parent;
  const ReentryMarks::Mark mark = _marks.mark();
  updateSizeAndPosition(parentSize());
  // A child's size hook (a game's) may have taken this widget out, or put it
  // back and so entered it already: then it does not enter here. One still
  // running only because its exit is under way (its own exit hook put its
  // parent back) is entered again, and that exit stops there.
  if (_parent != parent || _marks.enteredSince(mark) || (_running && !_marks.exiting)) return;
  ProtectedNode::onEnter();
}

void Widget::onExit() {
  unscheduleUpdate();
  ProtectedNode::onExit();
}

void Widget::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
  if (!_visible) return;
  adaptRenderers();
  ProtectedNode::visit(renderer, parentTransform, parentFlags);
}

// --- touches -------------------------------------------------------------------

bool Widget::hitTest(const Vec2& point) const { return nodeContainsWorldPoint(this, point); }

bool Widget::isClippingParentContainsPoint(const Vec2& point) {
  _affectByClipping = false;
  Layout* clippingParent = nullptr;
  for (Widget* parent = getWidgetParent(); parent; parent = parent->getWidgetParent()) {
    auto* layout = dynamic_cast<Layout*>(parent);
    if (layout && layout->isClippingEnabled()) {
      clippingParent = layout;
      break;
    }
  }
  if (!clippingParent) return true;
  _affectByClipping = true;
  if (!clippingParent->hitTest(point)) return false;
  return clippingParent->isClippingParentContainsPoint(point);
}

// Each handler holds the widget: the parent's interceptTouchEvent may remove
// it (a list that deletes the item swiped), and the handler goes on after it.

bool Widget::onTouchBegan(Touch* touch, Event*) {
  RefHold hold(this);
  _hitted = false;
  bool reachable = _visible && _enabled;
  for (Widget* parent = getWidgetParent(); reachable && parent; parent = parent->getWidgetParent()) {
    reachable = parent->isEnabled();
  }
  for (Node* node = _parent; reachable && node; node = node->getParent()) reachable = node->isVisible();
  if (!reachable) return false;
  _touchBeganPosition = touch->getLocation();
  if (!hitTest(_touchBeganPosition) || !isClippingParentContainsPoint(_touchBeganPosition)) return false;
  _hitted = true;
  setHighlighted(true);
  interceptByParent(TouchEventType::BEGAN, touch);
  pushDownEvent();
  return true;
}

void Widget::onTouchMoved(Touch* touch, Event*) {
  RefHold hold(this);
  _touchMovePosition = touch->getLocation();
  setHighlighted(hitTest(_touchMovePosition));
  interceptByParent(TouchEventType::MOVED, touch);
  moveEvent();
}

void Widget::onTouchEnded(Touch* touch, Event*) {
  RefHold hold(this);
  _touchEndPosition = touch->getLocation();
  interceptByParent(TouchEventType::ENDED, touch);
  const bool highlighted = _highlight;
  setHighlighted(false);
  if (highlighted) releaseUpEvent();
  else cancelUpEvent();
}

void Widget::onTouchCancelled(Touch*, Event*) {
  RefHold hold(this);
  setHighlighted(false);
  cancelUpEvent();
}

void Widget::interceptByParent(TouchEventType type, Touch* touch) {
  // The parent is held too: its override may remove it along with this one.
  Widget* parent = getWidgetParent();
  RefHold hold(parent);
  if (parent) parent->interceptTouchEvent(type, this, touch);
}

void Widget::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
  Widget* parent = getWidgetParent();
  RefHold hold(parent);
  if (parent) parent->interceptTouchEvent(type, sender, touch);
}

void Widget::notifyTouch(TouchEventType type) {
  // The callbacks may remove this widget (a close button removing its
  // dialog), replace them or release their target: the widget, the target
  // and the callback itself are held until both have returned.
  Ref* target = _touchEventListener;
  TouchSelector selector = _touchEventSelector;
  const TouchCallback callback = _touchEventCallback;
  retain();
  safeRetain(target);
  if (callback) callback(this, type);
  if (target && selector) (target->*selector)(this, static_cast<int>(type));
  safeRelease(target);
  release();
}
void Widget::pushDownEvent() { notifyTouch(TouchEventType::BEGAN); }
void Widget::moveEvent() { notifyTouch(TouchEventType::MOVED); }
void Widget::releaseUpEvent() { notifyTouch(TouchEventType::ENDED); }
void Widget::cancelUpEvent() { notifyTouch(TouchEventType::CANCELED); }

// --- layout parameters ------------------------------------------------------------

void Widget::setLayoutParameter(LayoutParameter* parameter) {
  if (!parameter) return;
  _layoutParameterDictionary.insert(static_cast<int>(parameter->getLayoutType()), parameter);
  _layoutParameterType = parameter->getLayoutType();
}

LayoutParameter* Widget::getLayoutParameter() const { return getLayoutParameter(_layoutParameterType); }

LayoutParameter* Widget::getLayoutParameter(LayoutParameter::Type type) const {
  return _layoutParameterDictionary.at(static_cast<int>(type));
}

// --- focus --------------------------------------------------------------------------

void Widget::setFocused(bool focused) {
  _focused = focused;
  if (focused) s_focusedWidget = this;
  else if (s_focusedWidget == this) s_focusedWidget = nullptr;
}

void Widget::onFocusChange(Widget* lost, Widget* gained) {
  if (lost) lost->setFocused(false);
  if (gained) gained->setFocused(true);
}

void Widget::dispatchFocusEvent(Widget* lost, Widget* gained) {
  if (lost && !lost->isFocused()) lost = s_focusedWidget;
  if (gained == lost) return;
  // Copies, with both widgets held: a callback may replace itself or remove a widget.
  RefHold holdLost(lost), holdGained(gained);
  if (gained && gained->onFocusChanged) {
    const FocusChangedCallback callback = gained->onFocusChanged;
    callback(lost, gained);
  }
  if (lost && lost->onFocusChanged) {
    const FocusChangedCallback callback = lost->onFocusChanged;
    callback(lost, gained);
  }
  EventFocus event(lost, gained);
  Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}

Widget* Widget::keptForCaller(Widget* widget) {
  if (widget) {
    widget->retain();
    widget->autorelease();
  }
  return widget;
}

Widget* Widget::findNextFocusedWidget(FocusDirection direction, Widget* current) {
  RefHold hold(this);  // a focus callback may release it
  RefHold holdCurrent(current);  // the caller's, which a callback may let go (closing its dialog)
  if (onNextFocusedWidget) {
    if (Widget* next = NextFocusCallback(onNextFocusedWidget)(direction)) {  // a copy: it may replace itself
      keptForCaller(next);  // before its focus callback, which may let it go
      dispatchFocusEvent(this, next);
      return next;
    }
  }
  if (!_focused && !dynamic_cast<Layout*>(current)) return keptForCaller(current);
  if (auto* layout = dynamic_cast<Layout*>(_parent)) return layout->findNextFocusedWidget(direction, current);
  if (auto* layout = dynamic_cast<Layout*>(current)) {
    if (layout != this) return layout->findNextFocusedWidget(direction, current);
  }
  return keptForCaller(current);
}

// --- cloning ------------------------------------------------------------------------

Widget* Widget::createCloneInstance() { return Widget::create(); }

Widget* Widget::clone() {
  RefHold hold(this);  // the copies' enter hooks (a game's) may release it
  Widget* copy = createCloneInstance();
  if (!copy) return nullptr;
  copy->copyProperties(this);
  copy->copyClonedWidgetChildren(this);
  return copy;
}

void Widget::copyClonedWidgetChildren(Widget* model) {
  // The clones' hooks (a game's) may change the model's children.
  const Vector<Node*> children = model->getChildren();
  for (Node* child : children) {
    auto* widget = dynamic_cast<Widget*>(child);
    if (!widget) continue;
    Widget* copy = widget->createCloneInstance();
    if (!copy) continue;  // a kind that makes no copies, as clone() allows
    copy->copyProperties(widget);
    copy->copyClonedWidgetChildren(widget);
    addChild(copy);
  }
}

void Widget::copyProperties(Widget* model) {
  setEnabled(model->isEnabled());
  setVisible(model->isVisible());
  setBright(model->isBright());
  setTouchEnabled(model->isTouchEnabled());
  setLocalZOrder(model->getLocalZOrder());
  setTag(model->getTag());
  setName(model->getName());
  _ignoreSize = model->_ignoreSize;
  setContentSize(model->_contentSize);
  _customSize = model->_customSize;
  _sizeType = model->_sizeType;
  _sizePercent = model->_sizePercent;
  _positionType = model->_positionType;
  _positionPercent = model->_positionPercent;
  setPosition(model->getPosition());
  setAnchorPoint(model->getAnchorPoint());
  setScaleX(model->getScaleX());
  setScaleY(model->getScaleY());
  setRotation(model->getRotation());
  setRotationSkewX(model->getRotationSkewX());
  setRotationSkewY(model->getRotationSkewY());
  setFlippedX(model->isFlippedX());
  setFlippedY(model->isFlippedY());
  setColor(model->getColor());
  setOpacity(model->getOpacity());
  _touchEventCallback = model->_touchEventCallback;
  _touchEventListener = model->_touchEventListener;
  _touchEventSelector = model->_touchEventSelector;
  // The focus is one widget's: a copy starts without it.
  _focusEnabled = model->_focusEnabled;
  copySpecialProperties(model);
  for (auto& entry : model->_layoutParameterDictionary) setLayoutParameter(entry.second->clone());
  _layoutParameterType = model->_layoutParameterType;
  onSizeChanged();
}

}  // namespace ui
}  // namespace vane
