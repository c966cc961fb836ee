// The widget base: sizes and positions as shares of the parent, touches with
// highlighting, interception by parents, clipping parents, focus moves and
// cloning.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/EventDispatcher.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Scene.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/Widget.h"
#include "scene/TouchSupport.h"
#include "support/FrameDriver.h"

namespace vane {
namespace {

using ui::Layout;
using ui::Widget;
using Type = Widget::TouchEventType;

// A widget that records its touch events and those it sees intercepted.
class RecordingWidget : public Widget {
 public:
  static RecordingWidget* create(const std::string& name, std::vector<std::string>* log) {
    auto* widget = new RecordingWidget();
    widget->init();
    widget->setName(name);
    widget->_log = log;
    widget->addTouchEventListener([widget](Ref*, Type type) {
      widget->_log->push_back(widget->getName() + ":" + std::to_string(static_cast<int>(type)));
    });
    widget->autorelease();
    return widget;
  }
  void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) override {
    _log->push_back(getName() + " saw " + sender->getName() + ":" + std::to_string(static_cast<int>(type)));
    Widget::interceptTouchEvent(type, sender, touch);
  }

 private:
  std::vector<std::string>* _log = nullptr;
};

class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver.reset(new test::FrameDriver(1.0f / 60, 90, 160));
    scene = Scene::create();
    driver->show(scene);
  }
  void TearDown() override { driver.reset(); }
  std::unique_ptr<test::FrameDriver> driver;
  Scene* scene = nullptr;
};

TEST_F(WidgetTest, SizeAndPositionAsSharesOfTheParent) {
  Widget* parent = Widget::create();
  parent->ignoreContentAdaptWithSize(false);
  parent->setContentSize(Size(200, 100));
  Widget* child = Widget::create();
  child->ignoreContentAdaptWithSize(false);
  child->setSizeType(Widget::SizeType::PERCENT);
  child->setSizePercent(Vec2(0.5f, 0.25f));
  child->setPositionType(Widget::PositionType::PERCENT);
  child->setPositionPercent(Vec2(0.5f, 0.5f));
  parent->addChild(child);
  scene->addChild(parent);
  EXPECT_EQ(child->getContentSize(), Size(100, 25));
  EXPECT_EQ(child->getPosition(), Vec2(100, 50));
  // The parent grows: the child follows.
  parent->setContentSize(Size(100, 40));
  EXPECT_EQ(child->getContentSize(), Size(50, 10));
  EXPECT_EQ(child->getPosition(), Vec2(50, 20));

  // Absolute position under a parent without width: no share, no division.
  Widget* flat = Widget::create();
  flat->ignoreContentAdaptWithSize(false);
  flat->setContentSize(Size(0, 50));
  Widget* inner = Widget::create();
  inner->setPosition(Vec2(10, 10));
  flat->addChild(inner);
  scene->addChild(flat);
  EXPECT_EQ(inner->getPositionPercent(), Vec2(0, 0));
}

TEST_F(WidgetTest, TouchesHighlightAndClimbToParents) {
  std::vector<std::string> log;
  RecordingWidget* outer = RecordingWidget::create("outer", &log);
  outer->ignoreContentAdaptWithSize(false);
  outer->setContentSize(Size(90, 160));
  outer->setAnchorPoint(Vec2::ZERO);
  RecordingWidget* button = RecordingWidget::create("button", &log);
  button->ignoreContentAdaptWithSize(false);
  button->setContentSize(Size(40, 40));
  button->setPosition(Vec2(45, 80));  // covers 25..65, 60..100
  button->setTouchEnabled(true);
  outer->addChild(button);
  scene->addChild(outer);

  test::Finger finger;
  finger.down(45, 80);
  EXPECT_TRUE(button->isHighlighted());
  EXPECT_EQ(button->getBrightStyle(), Widget::BrightStyle::HIGHLIGHT);
  finger.up(46, 81);
  EXPECT_FALSE(button->isHighlighted());
  EXPECT_EQ(log, (std::vector<std::string>{"outer saw button:0", "button:0", "outer saw button:2", "button:2"}));

  // Begun inside, moved out, ended: cancelled.
  log.clear();
  finger.down(45, 80);
  finger.move(5, 5);
  EXPECT_FALSE(button->isHighlighted());
  finger.up(5, 5);
  EXPECT_EQ(log.back(), "button:3");

  // A disabled parent widget keeps its children from being touched.
  log.clear();
  outer->setEnabled(false);
  finger.down(45, 80);
  finger.up(45, 80);
  EXPECT_TRUE(log.empty());
  outer->setEnabled(true);
  // An invisible ancestor node likewise.
  outer->setVisible(false);
  finger.tap(45, 80);
  EXPECT_TRUE(log.empty());
}

TEST_F(WidgetTest, ClippingLayoutHidesTouchesOutsideIt) {
  std::vector<std::string> log;
  Layout* clip = Layout::create();
  clip->setContentSize(Size(30, 30));
  clip->setPosition(Vec2(10, 10));  // covers 10..40
  clip->setClippingEnabled(true);
  RecordingWidget* big = RecordingWidget::create("big", &log);
  big->ignoreContentAdaptWithSize(false);
  big->setContentSize(Size(60, 60));
  big->setAnchorPoint(Vec2::ZERO);  // covers 10..70 in the world
  big->setTouchEnabled(true);
  clip->addChild(big);
  scene->addChild(clip);
  test::Finger finger;
  finger.tap(55, 55);
  EXPECT_TRUE(log.empty()) << "hit, but where the layout clips it away";
  finger.tap(20, 20);
  EXPECT_EQ(log, (std::vector<std::string>{"big:0", "big:2"}));
  EXPECT_TRUE(big->isAffectedByClipping());
}

TEST_F(WidgetTest, FocusMovesAlongALinearLayout) {
  Layout* column = Layout::create();
  column->setLayoutType(Layout::Type::VERTICAL);
  column->setContentSize(Size(90, 160));
  std::vector<Widget*> items;
  for (int i = 0; i < 3; ++i) {
    Widget* item = Widget::create();
    item->ignoreContentAdaptWithSize(false);
    item->setContentSize(Size(40, 20));
    column->addChild(item);
    items.push_back(item);
  }
  scene->addChild(column);

  // The gaining widget hears of the change through its callback.
  std::vector<std::pair<Widget*, Widget*>> events;
  auto handler = items[1]->onFocusChanged;
  items[1]->onFocusChanged = [&](Widget* lost, Widget* gained) {
    events.emplace_back(lost, gained);
    handler(lost, gained);
  };

  items[0]->setFocused(true);
  EXPECT_EQ(items[0]->findNextFocusedWidget(Widget::FocusDirection::DOWN, items[0]), items[1]);
  EXPECT_TRUE(items[1]->isFocused());
  EXPECT_FALSE(items[0]->isFocused());
  EXPECT_EQ(Widget::getCurrentFocusedWidget(), items[1]);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], std::make_pair(items[0], items[1]));
  EXPECT_EQ(items[1]->findNextFocusedWidget(Widget::FocusDirection::UP, items[1]), items[0]);

  // At the end without loop focus it stays; with loop focus it wraps.
  items[2]->setFocused(true);
  items[0]->setFocused(false);
  EXPECT_EQ(items[2]->findNextFocusedWidget(Widget::FocusDirection::DOWN, items[2]), items[2]);
  column->setLoopFocus(true);
  EXPECT_EQ(items[2]->findNextFocusedWidget(Widget::FocusDirection::DOWN, items[2]), items[0]);
  // A widget that cannot take focus is passed over.
  items[1]->setFocusEnabled(false);
  EXPECT_EQ(items[0]->findNextFocusedWidget(Widget::FocusDirection::DOWN, items[0]), items[2]);
}

TEST_F(WidgetTest, FocusEntersANeighbouringLayoutAtTheNearestWidget) {
  // Two columns side by side; moving right from the middle of the first
  // lands on the middle of the second, moving back lands where it started.
  Layout* row = Layout::create();
  row->setLayoutType(Layout::Type::HORIZONTAL);
  row->setContentSize(Size(90, 160));
  Widget* items[2][3];
  for (auto& column : items) {
    Layout* layout = Layout::create();
    layout->setLayoutType(Layout::Type::VERTICAL);
    layout->setContentSize(Size(45, 160));
    for (Widget*& item : column) {
      item = Widget::create();
      item->ignoreContentAdaptWithSize(false);
      item->setContentSize(Size(40, 40));
      layout->addChild(item);
    }
    row->addChild(layout);
  }
  scene->addChild(row);
  driver->runFrames(1);  // lays the rows and columns out

  items[0][1]->setFocused(true);
  EXPECT_EQ(items[0][1]->findNextFocusedWidget(Widget::FocusDirection::RIGHT, items[0][1]), items[1][1]);
  EXPECT_TRUE(items[1][1]->isFocused());
  EXPECT_FALSE(items[0][1]->isFocused());
  EXPECT_EQ(items[1][1]->findNextFocusedWidget(Widget::FocusDirection::LEFT, items[1][1]), items[0][1]);
  // Within a column, down moves to the next item.
  EXPECT_EQ(items[0][1]->findNextFocusedWidget(Widget::FocusDirection::DOWN, items[0][1]), items[0][2]);
  items[0][2]->setFocused(false);
}

TEST_F(WidgetTest, CloneCopiesPropertiesParametersAndChildren) {
  Layout* model = Layout::create();
  model->setLayoutType(Layout::Type::RELATIVE);
  model->setContentSize(Size(50, 60));
  model->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
  model->setBackGroundColor(Color3B(10, 20, 30));
  Widget* child = Widget::create();
  child->setTag(7);
  model->addChild(child);
  auto* parameter = static_cast<ui::RelativeLayoutParameter*>(child->getLayoutParameter());
  ASSERT_NE(parameter, nullptr) << "a relative layout supplies the parameter";
  parameter->setAlign(ui::RelativeLayoutParameter::CENTER_IN_PARENT);
  parameter->setMargin(ui::Margin(1, 2, 3, 4));

  auto* copy = dynamic_cast<Layout*>(model->clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getContentSize(), Size(50, 60));
  EXPECT_EQ(copy->getLayoutType(), Layout::Type::RELATIVE);
  ASSERT_NE(copy->getColorLayer(), nullptr);
  EXPECT_EQ(copy->getColorLayer()->getColor(), Color3B(10, 20, 30));
  ASSERT_EQ(copy->getChildrenCount(), 1u);
  auto* copiedChild = dynamic_cast<Widget*>(copy->getChildByTag(7));
  ASSERT_NE(copiedChild, nullptr);
  auto* copiedParameter = dynamic_cast<ui::RelativeLayoutParameter*>(copiedChild->getLayoutParameter());
  ASSERT_NE(copiedParameter, nullptr);
  EXPECT_NE(copiedParameter, parameter);
  EXPECT_EQ(copiedParameter->getAlign(), ui::RelativeLayoutParameter::CENTER_IN_PARENT);
  EXPECT_EQ(copiedParameter->getMargin(), ui::Margin(1, 2, 3, 4));
}

}  // namespace
}  // namespace vane
