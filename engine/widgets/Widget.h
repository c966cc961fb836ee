#pragma once
// The base of the user-interface widgets: a protected node that takes touches
// through its own listener, highlights while pressed, sizes and places itself
// in points or as a share of its parent, carries one layout parameter per
// layout kind, takes part in focus moves and clones itself.
#include <functional>

#include "engine/foundation/Map.h"
#include "engine/scene/ProtectedNode.h"
#include "engine/widgets/LayoutParameter.h"

namespace vane {

class EventListenerTouchOneByOne;
class Event;
class Touch;

namespace ui {

class LayoutParameterProtocol {
 public:
  virtual ~LayoutParameterProtocol() = default;
  virtual LayoutParameter* getLayoutParameter() const = 0;
};

class Widget : public ProtectedNode, public LayoutParameterProtocol {
 public:
  enum class TouchEventType : int { BEGAN = 0, MOVED = 1, ENDED = 2, CANCELED = 3 };
  enum class FocusDirection : int { LEFT = 0, RIGHT = 1, UP = 2, DOWN = 3 };
  enum class BrightStyle : int { NONE = -1, NORMAL = 0, HIGHLIGHT = 1 };
  enum class SizeType : int { ABSOLUTE = 0, PERCENT = 1 };
  enum class PositionType : int { ABSOLUTE = 0, PERCENT = 1 };
  using TouchCallback = std::function<void(Ref*, TouchEventType)>;
  using FocusChangedCallback = std::function<void(Widget* lost, Widget* gained)>;
  using NextFocusCallback = std::function<Widget*(FocusDirection)>;
  // A member of the touch target, called with the widget and the event type (0-3).
  using TouchSelector = void (Ref::*)(Ref* sender, int type);

  static Widget* create();
  // The widget that has focus, or null.
  static Widget* getCurrentFocusedWidget() { return s_focusedWidget; }

  bool init() override;
  std::string description() const override { return "Widget"; }

  virtual void setEnabled(bool enabled) { _enabled = enabled; }
  bool isEnabled() const { return _enabled; }
  virtual void setTouchEnabled(bool enabled);
  // Reads what the dispatcher holds: a listener removed by anyone
  // (removeEventListenersForTarget) turns the switch off.
  bool isTouchEnabled() const;
  void setBright(bool bright);
  bool isBright() const { return _bright; }
  void setHighlighted(bool highlighted);
  bool isHighlighted() const { return _highlight; }
  BrightStyle getBrightStyle() const { return _brightStyle; }
  virtual void setFlippedX(bool flipped);
  virtual bool isFlippedX() const { return _flippedX; }
  virtual void setFlippedY(bool flipped);
  virtual bool isFlippedY() const { return _flippedY; }

  virtual void setSize(const Size& size) { setContentSize(size); }
  virtual void setSizePercent(const Vec2& percent);
  const Vec2& getSizePercent() const { return _sizePercent; }
  void setSizeType(SizeType type) { _sizeType = type; }
  SizeType getSizeType() const { return _sizeType; }
  void setPositionPercent(const Vec2& percent) { _positionPercent = percent; }
  const Vec2& getPositionPercent() const { return _positionPercent; }
  void setPositionType(PositionType type) { _positionType = type; }
  PositionType getPositionType() const { return _positionType; }
  const Size& getCustomSize() const { return _customSize; }
  virtual Size getLayoutSize() { return _contentSize; }
  virtual void ignoreContentAdaptWithSize(bool ignore);
  bool isIgnoreContentAdaptWithSize() const { return _ignoreSize; }
  virtual Node* getVirtualRenderer() { return this; }
  virtual Size getVirtualRendererSize() const { return _contentSize; }
  // Runs when the parent's size is known: on entering and on the parent's resize.
  void updateSizeAndPosition(const Size& parentSize);

  virtual bool hitTest(const Vec2& point) const;
  bool isClippingParentContainsPoint(const Vec2& point);
  bool isAffectedByClipping() const { return _affectByClipping; }
  virtual bool onTouchBegan(Touch* touch, Event* event);
  virtual void onTouchMoved(Touch* touch, Event* event);
  virtual void onTouchEnded(Touch* touch, Event* event);
  virtual void onTouchCancelled(Touch* touch, Event* event);
  virtual void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch);
  void addTouchEventListener(const TouchCallback& callback) { _touchEventCallback = callback; }
  const Vec2& getTouchBeganPosition() const { return _touchBeganPosition; }
  const Vec2& getTouchMovePosition() const { return _touchMovePosition; }
  const Vec2& getTouchEndPosition() const { return _touchEndPosition; }

  void setLayoutParameter(LayoutParameter* parameter);
  LayoutParameter* getLayoutParameter() const override;
  LayoutParameter* getLayoutParameter(LayoutParameter::Type type) const;

  Widget* getWidgetParent() const;
  float getLeftBoundary() const;
  float getBottomBoundary() const;
  float getRightBoundary() const;
  float getTopBoundary() const;

  // Focus.
  bool isFocused() const { return _focused; }
  void setFocused(bool focused);
  bool isFocusEnabled() const { return _focusEnabled; }
  void setFocusEnabled(bool enabled) { _focusEnabled = enabled; }
  // The answer stays alive until the release pool drains, also when a focus
  // callback run on the way let it go.
  virtual Widget* findNextFocusedWidget(FocusDirection direction, Widget* current);
  void dispatchFocusEvent(Widget* lost, Widget* gained);
  FocusChangedCallback onFocusChanged;
  NextFocusCallback onNextFocusedWidget;

  Widget* clone();

  void setPosition(const Vec2& position) override;
  using Node::setPosition;
  void setContentSize(const Size& size) override;
  void onEnter() override;
  void onExit() override;
  void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
  using Node::visit;

 protected:
  Widget() = default;
  ~Widget() override;

  virtual void onSizeChanged();
  // Retains `widget` and hands it to the release pool (none for null): a
  // focus answer outlives the callbacks that may let it go.
  static Widget* keptForCaller(Widget* widget);
  virtual void initRenderer() {}
  virtual void onPressStateChangedToNormal() {}
  virtual void onPressStateChangedToPressed() {}
  virtual void onPressStateChangedToDisabled() {}
  void pushDownEvent();
  void moveEvent();
  virtual void releaseUpEvent();
  virtual void cancelUpEvent();
  virtual void updateFlippedX() {}
  virtual void updateFlippedY() {}
  virtual void adaptRenderers() {}
  virtual Widget* createCloneInstance();
  virtual void copySpecialProperties(Widget* model) { (void)model; }
  virtual void copyClonedWidgetChildren(Widget* model);
  void copyProperties(Widget* model);
  // The widget parent's interceptTouchEvent with this widget as the sender.
  void interceptByParent(TouchEventType type, Touch* touch);
  // The touch callback, then the target's selector, with the event type.
  void notifyTouch(TouchEventType type);
  void onFocusChange(Widget* lost, Widget* gained);
  Size parentSize() const;

  bool _enabled = true;
  bool _bright = true;
  bool _highlight = false;
  bool _affectByClipping = false;
  bool _ignoreSize = false;
  BrightStyle _brightStyle = BrightStyle::NONE;
  SizeType _sizeType = SizeType::ABSOLUTE;
  PositionType _positionType = PositionType::ABSOLUTE;
  Size _customSize;
  Vec2 _sizePercent;
  Vec2 _positionPercent;
  bool _hitted = false;
  EventListenerTouchOneByOne* _touchListener = nullptr;
  Vec2 _touchBeganPosition;
  Vec2 _touchMovePosition;
  Vec2 _touchEndPosition;
  bool _flippedX = false;
  bool _flippedY = false;
  Map<int, LayoutParameter*> _layoutParameterDictionary;
  LayoutParameter::Type _layoutParameterType = LayoutParameter::Type::NONE;
  bool _focused = false;
  bool _focusEnabled = true;
  // Not retained; nothing in the engine sets the pair, clones copy it.
  Ref* _touchEventListener = nullptr;
  TouchSelector _touchEventSelector = nullptr;
  TouchCallback _touchEventCallback;

  static Widget* s_focusedWidget;
};

}  // namespace ui
}  // namespace vane
