#pragma once
// The widgets target's interpreter: the objects an input made, the hooked
// widget, layout, label and nine-slice classes whose call-outs run bodies,
// and the books checked after each call.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../CallSequence.h"
#include "../FuzzStage.h"
#include "engine/text/Label.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/Scale9Sprite.h"

namespace vane {

class FontFreeType;
class LabelAtlas;

namespace fuzzwidgets {

void check(bool ok, const char* what);

using fuzz::Script;

using fuzz::kMaxCalls;
using fuzz::kMaxDepth;
using fuzz::kMaxObjects;
constexpr int kMaxFrames = 12;  // per input

// The bodies an object's call-outs run; empty ones do nothing.
struct Hooks {
  Script onEnter, onExit, onTouch, onSize, onFocus, onNext, onIntercept, onPress, onPass, onPosition;
  uint8_t answer = 0;  // what a next-focus or pass-focus callback answers
};

void runHook(Node* caller, const Script& body);
// Every hooked object alive, for the books and the end of an input.
std::set<Node*>& liveTracked();

// Hooked and counted among the live objects.
template <class Base>
class Tracked : public fuzz::EnterExitHooked<Base, Hooks, runHook> {
 public:
  Tracked() { liveTracked().insert(this); }
  ~Tracked() override { liveTracked().erase(this); }
};

// A widget kind of a game's: its size, press and intercept hooks run bodies,
// its clones are of its own kind, and its callbacks are installed at init.
template <class Base>
class HookedWidget : public Tracked<Base> {
 public:
  static HookedWidget* make() {
    auto* widget = new HookedWidget();
    widget->autorelease();
    return widget->init() ? widget : nullptr;
  }
  bool init() override;
  void interceptTouchEvent(ui::Widget::TouchEventType type, ui::Widget* sender, Touch* touch) override {
    runHook(this, this->hooks.onIntercept);
    Base::interceptTouchEvent(type, sender, touch);
  }
  // A layout manager places its children through this.
  void setPosition(const Vec2& position) override {
    Base::setPosition(position);
    runHook(this, this->hooks.onPosition);
  }
  using Node::setPosition;
  // The engine's own focus move, after the body.
  void focusMoved(ui::Widget* lost, ui::Widget* gained) { this->onFocusChange(lost, gained); }

 protected:
  void onSizeChanged() override {
    Base::onSizeChanged();
    runHook(this, this->hooks.onSize);
  }
  void onPressStateChangedToPressed() override { runHook(this, this->hooks.onPress); }
  void onPressStateChangedToDisabled() override { runHook(this, this->hooks.onPress); }
  ui::Widget* createCloneInstance() override { return make(); }
};

using Widget = HookedWidget<ui::Widget>;
using Layout = HookedWidget<ui::Layout>;

class Interpreter {
 public:
  Interpreter();
  void run(const uint8_t* data, size_t size);
  void body(Node* caller, const Script& script);
  ui::Widget* pickWidget(uint8_t selector);

 private:
  // One call of the grammar at `at` in `code`; returns the bytes it used.
  size_t call(const std::vector<uint8_t>& code, size_t at);
  Node* pick(uint8_t selector);
  template <class T>
  T* pickAs(uint8_t selector) {
    return dynamic_cast<T*>(pick(selector));
  }
  void keep(Node* node);
  void make(uint8_t kind, uint8_t arg);
  void addChild(Node* parent, Node* child, uint8_t how);
  void remove(Node* node, uint8_t how);
  void widgetCall(ui::Widget* widget, uint8_t what, uint8_t arg);
  void layoutCall(ui::Layout* layout, uint8_t what, uint8_t arg);
  void parameterCall(ui::Widget* widget, uint8_t what, uint8_t arg);
  void focusCall(ui::Widget* widget, uint8_t what, uint8_t arg);
  void labelSource(Label* label, uint8_t what, uint8_t arg);
  void labelCall(Label* label, uint8_t what, uint8_t arg);
  void nineCall(extension::Scale9Sprite* nine, uint8_t what, uint8_t arg);
  void atlasCall(LabelAtlas* atlas, uint8_t what, uint8_t arg);
  void serviceCall(Node* node, uint8_t what, uint8_t arg);
  void editorCall(uint8_t what, uint8_t arg);
  void fontCall(Node* node, uint8_t what, uint8_t arg);
  void install(Node* node, uint8_t slot, Script script, uint8_t answer);
  void later(Node* node, Script script, uint8_t arg);
  void touch(uint8_t id, uint8_t phase, uint8_t where);
  void frames(int count);
  void reset();

  void books();
  void checkNode(Node* node);
  void checkWidget(ui::Widget* widget);
  void checkLayout(ui::Layout* layout);
  void checkLabel(Label* label);

  fuzz::Stage _stage{"widgets"};
  std::string _png, _fnt, _fntTwo, _plist, _ttf;
  FontFreeType* _keptFont = nullptr;
  Texture2D* _texture = nullptr;  // retained
  std::vector<Node*> _objects;    // each retained
  std::vector<Node*> _callers;    // the bodies under way, innermost last
  std::set<intptr_t> _down;       // touches begun and not ended
  int _calls = 0;
  int _frames = 0;
  int _depth = 0;
};

}  // namespace fuzzwidgets
}  // namespace vane
