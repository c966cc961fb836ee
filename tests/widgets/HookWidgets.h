#pragma once
// Widgets whose overridden hooks run a test's function, standing for a
// game's widget kinds.
#include <functional>
#include <utility>

#include "engine/widgets/Widget.h"

namespace vane {
namespace test {

// Runs `hook` (a copy: it may replace itself) whenever its size changes.
class SizeHookWidget : public ui::Widget {
 public:
  static SizeHookWidget* create() {
    auto* widget = new SizeHookWidget();
    widget->init();
    widget->autorelease();
    return widget;
  }
  std::function<void()> hook;

 protected:
  void onSizeChanged() override {
    Widget::onSizeChanged();
    const std::function<void()> copy = hook;
    if (copy) copy();
  }
};

// Runs `hook` once, the next time it is placed.
class PositionHookWidget : public ui::Widget {
 public:
  static PositionHookWidget* create() {
    auto* widget = new PositionHookWidget();
    widget->init();
    widget->autorelease();
    return widget;
  }
  void setPosition(const Vec2& position) override {
    Widget::setPosition(position);
    if (hook) {
      auto once = std::move(hook);
      hook = nullptr;
      once();
    }
  }
  std::function<void()> hook;
};

}  // namespace test
}  // namespace vane
